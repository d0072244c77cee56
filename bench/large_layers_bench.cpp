// Large images on the layers-file roads, one step per benchmark so that a script can run each
// in a process of its own under /usr/bin/time -v (bench/compare_layers_large.py does):
//
//   large/jpeg_decode    the JPEG read into a bitmap, as "Open Image" reads it
//   large/jpeg_reduced_decode  the same at an eighth of its size (the first picture's read)
//   large/open_road      "Open Image" in the window's view one step after the other: the
//                        JPEG, the layers file, Fit, one paint of the view
//   large/open_road_at_once  the same as the window takes it: the reads on worker threads, a
//                        reduced picture painted first (counter first_picture_s)
//   large/layers_load    the layers file loaded into an empty layer stack
//   large/zlib_inflate   zlib alone inflating the same file's compressed blocks into a small
//                        buffer (the codec alone, no fresh memory)
//   large/zlib_inflate_held  the same straight into bitmaps of each layer's size and format,
//                        allocated as the load allocates them and filled row after row in
//                        the order the load fills them, so that fresh pages fault in the same
//                        way (the floor of loading: the codec and holding the result once)
//   large/libdeflate_inflate  every compressed block read whole and inflated in one call by
//                        the whole-buffer inflater into a buffer touched beforehand (the
//                        codec alone)
//   large/libdeflate_inflate_held  the same into fresh memory of each block's inflated size
//                        (the floor of loading on the whole-buffer road)
//   large/rotate_drag_step  one step of a rotation drag of the fitted layer 0 in a view of
//                        1920 x 1080 (the move and the paint after it), the mean of 60:
//                        the mouse in the margin beside the layer, turning it back and forth
//   large/rotate_bake    leaving rotation mode with layer 0 turned by 30 degrees: the bake
//   large/layers_save    the loaded layers saved as a layers file (code -1); the load before
//                        it is not timed
//   large/zlib_deflate   zlib alone deflating the same layers' raw rows at the same level
//                        into a file synced to disk, as the save syncs it (the floor of
//                        saving); the load before it is not timed
//
// The files are named by QV_LARGE_JPEG (the image) and QV_LARGE_LYR (its layers file);
// saves go to QV_LARGE_LYR with ".out" appended. Each benchmark runs once. Blocks of the
// bitmaps are faulted in by the storage's helper thread unless QV_PREFAULT=0.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/open_road.h"
#include "io/quorvex_io.h"
#include "io/whole_inflate.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "raster/bitmap.h"
#include "raster/storage.h"
#include "raster/storage_prefault.h"
#include "raster/stream.h"
#include "view/core/layer_stack.h"
#include "view/core/layers_file_format.h"
#include "view/quorvex_vect.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Where each layer's compressed block starts, read from the file's records.
std::vector<int64_t> BlockOffsets(const std::string& path) {
  TFileStream file(path, TFileStream::fmOpenRead);
  char header[kLayersFileHeaderSize];
  file.ReadExact(header, sizeof(header));
  int32_t version = 0, count = 0;
  std::memcpy(&version, header + 13, 4);
  std::memcpy(&count, header + 21, 4);
  TLayersInput in(file);
  std::vector<int64_t> offsets;
  for (int32_t q = 0; q < count; ++q) {
    LayersReadRecord(in, version, q);
    offsets.push_back(static_cast<int64_t>(in.Value<uint64_t>("offset")));
  }
  return offsets;
}

// What each layer's block inflates to: its raw form, a header and the rows of the bitmap
// (then, with an alpha channel, a flag and the alpha rows 32-bit aligned, and a flag).
struct TBlockShape {
  int32_t width = 0, height = 0;
  TQVPixelFormat format = qvnull;
  int32_t alignment = 32;
  int64_t header = 0, rowLen = 0, alphaRowLen = 0;
  bool alpha = false;
  // Bytes of the raw form after the header: rows and flag, then the alpha rows and flag.
  int64_t AfterHeader() const { return rowLen * height + 1 + (alpha ? alphaRowLen * height + 1 : 0); }
};

std::vector<TBlockShape> BlockShapes(const std::string& path) {
  TQVLayerStack stack;
  stack.LayersLoadFromFile(path);
  std::vector<TBlockShape> shapes;
  for (int32_t i = 0; i < stack.LayersCount(); ++i) {
    TQVBitmap& b = *stack.GetLayer(i)->Bitmap;
    TBlockShape shape{b.Width(), b.Height(), b.PixelFormat(), b.BitAlignment(), 0, b.RowLen(), 0,
                      b.HasAlphaChannel()};
    if (shape.alpha) shape.alphaRowLen = (int64_t{b.Width()} + 3) / 4 * 4;
    shape.header = b.CalcRAWSize() - shape.AfterHeader();
    shapes.push_back(shape);
  }
  return shapes;
}
// The JPEG read into a bitmap, as "Open Image" reads it: whole, or at an eighth of its size
// as the first picture of the window's road is.
void JpegDecode(benchmark::State& state, TIOJPEGScale scale) {
  const std::string jpeg = Env("QV_LARGE_JPEG");
  for (auto _ : state) {
    TQVBitmap bitmap;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&bitmap);
    io.Params().JPEG_Scale = scale;
    if (!io.LoadFromFile(jpeg, true)) state.SkipWithError("the JPEG cannot be read");
    state.counters["width"] = bitmap.Width();
  }
}

// The window's view in a shown form, painted as the window paints it.
struct TShownView {
  TForm form;
  TQuorvexVect* view;
  TShownView() {
    form.SetBounds(0, 0, 1200, 800);
    view = new TQuorvexVect(&form);
    view->BeginLoading();
    view->SetBounds(0, 0, 1200, 800);
    view->Loaded();
    form.Show();
  }
};

void StartApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

void OpenRoad(benchmark::State& state) {
  StartApplication();
  for (auto _ : state) {
    TShownView shown;
    TQuorvexVect* view = shown.view;
    if (!view->IO()->LoadFromFile(Env("QV_LARGE_JPEG"), true))
      state.SkipWithError("the JPEG cannot be read");
    if (!view->LayersLoadFromFile(Env("QV_LARGE_LYR")))
      state.SkipWithError("the layers file cannot be read");
    view->Fit();
    Application->ProcessMessages();
    state.counters["zoom"] = view->Zoom();
  }
}

// The same road as the window takes it now: the reads on worker threads, a reduced picture
// painted first (its time is the counter first_picture_s), then everything put in place.
void OpenRoadAtOnce(benchmark::State& state) {
  StartApplication();
  for (auto _ : state) {
    TShownView shown;
    TQuorvexVect* view = shown.view;
    TOpenPlan plan;
    plan.pictureName = Env("QV_LARGE_JPEG");
    plan.layersName = Env("QV_LARGE_LYR");
    plan.wantedWidth = view->GetClientWidth() / 2;
    plan.wantedHeight = view->GetClientHeight() / 2;
    const auto start = std::chrono::steady_clock::now();
    double firstPicture = 0;
    TOpenRoad road(*view, plan);
    road.OnStep = [&] {
      if (firstPicture > 0 || road.FirstShownWidth() == 0) return;
      view->Repaint();
      firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    road.Start();
    while (!road.Ready()) Application->HandleMessage();
    if (!road.ApplyPicture()) state.SkipWithError("the JPEG cannot be read");
    if (!road.ApplyLayers(plan.layersName)) state.SkipWithError("the layers file cannot be read");
    view->Fit();
    Application->ProcessMessages();
    state.counters["first_picture_s"] = firstPicture;
    state.counters["whole_decoded"] = road.ReadWholePicture();
  }
}

void LayersLoad(benchmark::State& state) {
  for (auto _ : state) {
    TQVLayerStack stack;
    if (!stack.LayersLoadFromFile(Env("QV_LARGE_LYR")))
      state.SkipWithError("the layers file cannot be read");
    state.counters["layers"] = stack.LayersCount();
  }
}

// The places a block's inflated bytes go, in order: pieces of a scratch buffer (the header
// and the flags, which the load reads into fields), or the rows of the held bitmaps.
std::vector<std::pair<uint8_t*, int64_t>> Destinations(const TBlockShape& shape, TQVBitmap& bitmap,
                                                       TQVBitmap& alpha,
                                                       std::vector<uint8_t>& scratch) {
  std::vector<std::pair<uint8_t*, int64_t>> places;
  for (int64_t left = shape.header; left > 0;) {
    const int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(scratch.size()));
    places.emplace_back(scratch.data(), piece);
    left -= piece;
  }
  for (int32_t y = 0; y < shape.height; ++y)
    places.emplace_back(static_cast<uint8_t*>(bitmap.Scanline(y)), shape.rowLen);
  places.emplace_back(scratch.data(), 1);
  if (!shape.alpha) return places;
  for (int32_t y = 0; y < shape.height; ++y)
    places.emplace_back(static_cast<uint8_t*>(alpha.Scanline(y)), shape.alphaRowLen);
  places.emplace_back(scratch.data(), 1);
  return places;
}

// Inflates every compressed block of the layers file: into one small buffer, or (held)
// straight into the rows of bitmaps of each layer's size and format.
void Inflate(benchmark::State& state, bool held) {
  const std::string path = Env("QV_LARGE_LYR");
  const std::vector<int64_t> offsets = BlockOffsets(path);
  const std::vector<TBlockShape> shapes = held ? BlockShapes(path) : std::vector<TBlockShape>{};
  std::vector<uint8_t> input(1 << 18), scratch(1 << 20);
  int64_t total = 0;
  for (auto _ : state) {
    TFileStream file(path, TFileStream::fmOpenRead);
    for (size_t b = 0; b < offsets.size(); ++b) {
      file.SetPosition(offsets[b]);
      uint32_t left = 0;
      file.ReadValue(left);
      TQVBitmap bitmap, alpha;
      std::vector<std::pair<uint8_t*, int64_t>> places;
      if (held) {
        const TBlockShape& shape = shapes[b];
        // Rows as long as the block's: the bitmap's alignment, 32 bits for the alpha channel.
        bitmap.SetBitAlignment(shape.alignment);
        alpha.SetBitAlignment(32);
        if (!bitmap.Allocate(shape.width, shape.height, shape.format) ||
            (shape.alpha && !alpha.Allocate(shape.width, shape.height, qv8g)))
          state.SkipWithError("the layer's bitmap cannot be allocated");
        places = Destinations(shape, bitmap, alpha, scratch);
      }
      z_stream z{};
      inflateInit(&z);
      int ret = Z_OK;
      size_t place = 0;
      int64_t filled = 0;
      while (ret != Z_STREAM_END) {
        if (z.avail_in == 0) {
          const int64_t got =
              file.Read(input.data(), std::min<int64_t>(left, static_cast<int64_t>(input.size())));
          if (got <= 0) break;
          left -= static_cast<uint32_t>(got);
          z.next_in = input.data();
          z.avail_in = static_cast<uInt>(got);
        }
        if (held && place == places.size()) break;
        uint8_t* out = held ? places[place].first + filled : scratch.data();
        const int64_t room =
            held ? places[place].second - filled : static_cast<int64_t>(scratch.size());
        z.next_out = out;
        z.avail_out = static_cast<uInt>(std::min<int64_t>(room, 1 << 30));
        const uInt offered = z.avail_out;
        ret = inflate(&z, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END) break;
        total += offered - z.avail_out;
        if (held && (filled += offered - z.avail_out) == places[place].second) {
          ++place;
          filled = 0;
        }
      }
      inflateEnd(&z);
      if (ret != Z_STREAM_END) state.SkipWithError("a block does not inflate");
    }
  }
  state.counters["inflated"] = static_cast<double>(total);
}

// Reads every compressed block whole and inflates it in one call with the whole-buffer
// inflater: into one buffer touched before the timing (the codec alone), or (held) into fresh
// memory of the block's inflated size, faulted in as the load's rows are.
void WholeInflate(benchmark::State& state, bool held) {
  const std::string path = Env("QV_LARGE_LYR");
  const std::vector<int64_t> offsets = BlockOffsets(path);
  const std::vector<TBlockShape> shapes = BlockShapes(path);
  std::vector<size_t> inflated;
  size_t largest = 0;
  for (const TBlockShape& shape : shapes) {
    inflated.push_back(static_cast<size_t>(shape.header + shape.AfterHeader()));
    largest = std::max(largest, inflated.back());
  }
  std::vector<uint8_t> reused(held ? 0 : largest, 1);
  int64_t total = 0;
  uint32_t largestBlock = 0;
  for (auto _ : state) {
    TFileStream file(path, TFileStream::fmOpenRead);
    for (size_t b = 0; b < offsets.size(); ++b) {
      file.SetPosition(offsets[b]);
      uint32_t size = 0;
      file.ReadValue(size);
      largestBlock = std::max(largestBlock, size);
      std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
      file.ReadExact(data.get(), size);
      uint8_t* room = held ? static_cast<uint8_t*>(QVSystemAlloc(inflated[b])) : reused.data();
      if (room == nullptr) state.SkipWithError("the room cannot be allocated");
      const TQVInflated r = QVInflateZlibWhole(data.get(), size, room, inflated[b], true);
      if (r.Result != TQVWholeInflate::Whole) state.SkipWithError("a block does not inflate");
      total += static_cast<int64_t>(r.Bytes);
      if (held) QVSystemFree(room, inflated[b]);
    }
  }
  state.counters["inflated"] = static_cast<double>(total);
  state.counters["largest_block_mb"] = largestBlock / 1048576.0;
}

// The window's view with the layers file loaded, fitted into 1920 x 1080 device pixels and
// painted off screen, in rotation mode with layer 0 current.
class TRotatingView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;

  bool Build() {
    SetOffScreenPaint(true);
    SetBounds(0, 0, 1920, 1080);
    if (!LayersLoadFromFile(Env("QV_LARGE_LYR"))) return false;
    Fit(true);
    // The background layer comes locked; the user unlocks it to turn it.
    GetLayer(0)->Locked = false;
    SetMouseInteract({miRotateLayers});
    SetLayersCurrentEx(0, false, false);
    // Layer boxes as a paint leaves them, for the press's hit test.
    PaintRect(Rect(0, 0, 1920, 1080));
    return true;
  }
  // Point k of `steps` of the drag: a turn starts with a press outside the current layer, so
  // the mouse goes up and down the margin left of the fitted layer 0, which turns it back and
  // forth about its centre.
  TPoint PathPoint(int k, int steps) {
    const int32_t left = GetLayer(0)->ConvXBmp2Scr(0);
    const double a = 2 * 3.14159265358979323846 * k / steps;
    return Point(std::max(left / 2, 0), 540 - static_cast<int32_t>(std::lround(400 * std::sin(a))));
  }
};

constexpr int kDragSteps = 60;

// One step of a rotation drag of the fitted layer 0: the move handling and the paint of the
// whole view that follows it. Each iteration is one step.
void RotateDragStep(benchmark::State& state) {
  StartApplication();
  TRotatingView view;
  if (!view.Build()) state.SkipWithError("the layers file cannot be read");
  const TRect client = Rect(0, 0, 1920, 1080);
  const TPoint start = view.PathPoint(0, kDragSteps);
  view.MouseDown(mbLeft, {ssLeft}, start.X, start.Y);
  int k = 0;
  double turned = 0;
  std::vector<double> steps;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const TPoint p = view.PathPoint(++k, kDragSteps);
    view.MouseMove({ssLeft}, p.X, p.Y);
    view.PaintRect(client);
    turned = std::max(turned, std::abs(view.GetLayer(0)->Rotate()));
    steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  if (turned == 0) state.SkipWithError("the drag did not turn layer 0");
  // The first step prepares what the turn draws from; the others only draw.
  state.counters["first_step_ms"] = steps.empty() ? 0 : steps.front();
  std::sort(steps.begin(), steps.end());
  state.counters["median_step_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
  state.counters["angle"] = view.GetLayer(0)->Rotate();
  view.MouseUp(mbLeft, {}, start.X, start.Y);
}

// Leaving rotation mode after layer 0 was turned by 30 degrees: every pending rotation
// baked into the layer bitmaps.
void RotateBake(benchmark::State& state) {
  StartApplication();
  TRotatingView view;
  if (!view.Build()) state.SkipWithError("the layers file cannot be read");
  view.GetLayer(0)->SetRotate(30);
  for (auto _ : state) view.SetMouseInteract({});
  state.counters["width"] = view.GetLayer(0)->Bitmap->Width();
  state.counters["height"] = view.GetLayer(0)->Bitmap->Height();
}

void LayersSave(benchmark::State& state) {
  TQVLayerStack stack;
  stack.LayersLoadFromFile(Env("QV_LARGE_LYR"));
  for (auto _ : state) stack.LayersSaveToFile(Env("QV_LARGE_LYR") + ".out", -1);
}

// Deflates what the raw form of the bitmap holds (its rows, then its alpha rows) into the
// stream through a 1 MiB buffer.
void DeflateRows(TQVBitmap& bitmap, TFileStream& out, std::vector<uint8_t>& buffer) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  auto feed = [&](const void* data, size_t size, int flush) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.WriteExact(buffer.data(), static_cast<int64_t>(buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (TQVBitmap* plane : {&bitmap, bitmap.AlphaChannelOpt()}) {
    if (plane == nullptr) continue;
    for (int32_t y = 0; y < plane->Height(); ++y)
      feed(plane->Scanline(y), static_cast<size_t>(plane->RowLen()), Z_NO_FLUSH);
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
}

void ZlibDeflate(benchmark::State& state) {
  TQVLayerStack stack;
  stack.LayersLoadFromFile(Env("QV_LARGE_LYR"));
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    TFileStream out(Env("QV_LARGE_LYR") + ".zlib", TFileStream::fmCreate);
    for (int32_t i = 0; i < stack.LayersCount(); ++i)
      DeflateRows(*stack.GetLayer(i)->Bitmap, out, buffer);
    // On the disk before it counts as saved, as the save syncs its file before renaming it.
    if (::fsync(out.Handle()) != 0) state.SkipWithError("the file cannot be synced");
    state.counters["written"] = static_cast<double>(out.Size());
  }
}

const bool kRegistered = [] {
  // QV_PREFAULT=0 leaves fresh pages to fault in on the thread that writes them.
  if (Env("QV_PREFAULT") == "0") QVSetPrefault(false);
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } steps[] = {{"large/open_road", OpenRoad},
               {"large/open_road_at_once", OpenRoadAtOnce},
               {"large/layers_load", LayersLoad},
               {"large/layers_save", LayersSave},
               {"large/zlib_deflate", ZlibDeflate}};
  for (const auto& step : steps)
    benchmark::RegisterBenchmark(step.name, step.run)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  for (TIOJPEGScale scale : {ioJPEG_FULLSIZE, ioJPEG_EIGHTH})
    benchmark::RegisterBenchmark(scale == ioJPEG_FULLSIZE ? "large/jpeg_decode" : "large/jpeg_reduced_decode",
                                 JpegDecode, scale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  for (bool held : {false, true})
    benchmark::RegisterBenchmark(held ? "large/zlib_inflate_held" : "large/zlib_inflate", Inflate,
                                 held)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  benchmark::RegisterBenchmark("large/rotate_drag_step", RotateDragStep)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(kDragSteps);
  benchmark::RegisterBenchmark("large/rotate_bake", RotateBake)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  for (bool held : {false, true})
    benchmark::RegisterBenchmark(held ? "large/libdeflate_inflate_held" : "large/libdeflate_inflate",
                                 WholeInflate, held)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  return true;
}();

}  // namespace
