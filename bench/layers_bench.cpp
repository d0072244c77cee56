// Leaving layer rotation: baking the angle of two selected 1500 x 1000 layers (30 degrees)
// over a 6000 x 4000 background, as raising a rotation toggle does, with the qualities of
// "Free Rotate A" (none) and "Free Rotate B" (fast, and bicubic when chosen); beside it the
// bare rotation of the same two bitmaps, which is the floor the bake cannot go under.
// Saving and loading that stack as a layers file, beside a plain copy of its bytes.
// Names: layers/leave_rotation/<quality>, layers/bare_rotate/<quality>,
// layers/file_save/<code>, layers/file_load/<code>, layers/copy_bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace {

constexpr double kAngle = 30;

void FillPhotoLike(TQVBitmap& b, int seed) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] = static_cast<uint8_t>((x * (k + 1) + y * (3 - k)) / 40 + ((x * 7 + y * 13 + seed) & 15));
  }
}

std::unique_ptr<TQVBitmap> Layer(int seed) {
  auto b = std::make_unique<TQVBitmap>(1500, 1000, qv24RGB);
  FillPhotoLike(*b, seed);
  return b;
}

// The window's stack: a 6000 x 4000 background and two selected layers.
TQuorvexVect& Stack() {
  static TQuorvexVect* view = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    auto* v = new TQuorvexVect();
    v->QVBitmap()->Allocate(6000, 4000, qv24RGB);
    FillPhotoLike(*v->QVBitmap(), 0);
    v->LayersAdd(Layer(1).release(), false);
    v->LayersAdd(Layer(2).release(), false);
    return v;
  }();
  return *view;
}

TQVAntialiasMode Quality(const std::string& name) {
  return name == "none" ? qvrNone : name == "fast" ? qvrFast : qvrBicubic;
}

void LeaveRotation(benchmark::State& state, const std::string& quality) {
  TQuorvexVect& view = Stack();
  const std::unique_ptr<TQVBitmap> pristine[2] = {Layer(1), Layer(2)};
  view.LayersRotationAntialias = quality != "none";
  view.LayersRotationFilter = Quality(quality);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 2; ++i) {
      TQVLayer* layer = view.GetLayer(i + 1);
      layer->Bitmap->Assign(pristine[i].get());
      layer->SetRotate(kAngle);
      layer->SetSelectedFlag(true);
    }
    state.ResumeTiming();
    view.LayersFixRotations(-1);
  }
  state.counters["out_w"] = view.GetLayer(1)->Bitmap->Width();
}

void BareRotate(benchmark::State& state, const std::string& quality) {
  const std::unique_ptr<TQVBitmap> pristine[2] = {Layer(1), Layer(2)};
  for (auto _ : state) {
    state.PauseTiming();
    TQVBitmap work[2];
    for (int i = 0; i < 2; ++i) {
      work[i].Assign(pristine[i].get());
      work[i].AlphaChannel();
    }
    state.ResumeTiming();
    for (auto& b : work) b.RotateEx(kAngle, Quality(quality), clBlack);
  }
}

std::vector<uint8_t>& SavedFile(int32_t code) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& file = files[code == -1 ? 0 : 1];
  if (file.empty()) {
    TMemoryStream s;
    Stack().LayersSaveToStream(&s, code);
    file = s.Data();
  }
  return file;
}

void FileSave(benchmark::State& state, int32_t code) {
  TQuorvexVect& view = Stack();
  for (auto _ : state) {
    TMemoryStream s;
    view.LayersSaveToStream(&s, code);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SavedFile(-2).size()));
}

void FileLoad(benchmark::State& state, int32_t code) {
  const std::vector<uint8_t>& file = SavedFile(code);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  TQuorvexVect target;
  for (auto _ : state) {
    TReadOnlyMemoryStream s(file.data(), static_cast<int64_t>(file.size()));
    target.LayersLoadFromStream(&s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SavedFile(-2).size()));
}

// The floor of loading and saving: copying the uncompressed file's bytes once.
void CopyBytes(benchmark::State& state) {
  const std::vector<uint8_t>& file = SavedFile(-2);
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

const bool kRegistered = [] {
  for (const char* q : {"none", "fast", "bicubic"}) {
    benchmark::RegisterBenchmark((std::string("layers/leave_rotation/") + q).c_str(), LeaveRotation, q)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("layers/bare_rotate/") + q).c_str(), BareRotate, q)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (int32_t code : {-1, -2}) {
    benchmark::RegisterBenchmark(("layers/file_save/" + std::to_string(code)).c_str(), FileSave, code)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("layers/file_load/" + std::to_string(code)).c_str(), FileLoad, code)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("layers/copy_bytes", CopyBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace
