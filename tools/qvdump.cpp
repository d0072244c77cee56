// qvdump: loads an image file exactly as "Open Image" does and writes what the view shows.
//
//   qvdump [--frame N] FILE        PAM (P7, RGB_ALPHA, 8 bits) on stdout; on stderr one
//                                  line "width=W height=H frames=F format=NAME"
//   qvdump --bench N FILE          N timed loads after one warm-up load; on stderr only
//                                  "median_ms=X min_ms=Y min_cpu_ms=Z" (wall times, and
//                                  the least processor time of one load, all threads)
//   qvdump --layers FILE.lyr       the layer stack of a layers file as the view reads it
//                                  (bitmaps in their stored formats), one line per layer
//                                  on stdout
//   qvdump --layers --layer I FILE.lyr   layer I's bitmap with its alpha, as PAM on stdout
//
// Exit codes: 0 loaded, 1 the file could not be read (one line on stderr, nothing on
// stdout), 2 usage error. Each mode is one function; options are parsed into TDumpOptions,
// so a new mode adds a field, a case in ParseArguments and its own Run function.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "io/registry.h"
#include "raster/bitmap.h"
#include "raster/bitmap_rgba.h"
#include "view/core/layer_stack.h"

namespace {

constexpr int kExitLoaded = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

enum class TDumpMode { Dump, Bench, Layers };

struct TDumpOptions {
  TDumpMode mode = TDumpMode::Dump;
  int32_t frame = 0;
  int32_t benchRuns = 0;
  int32_t layer = -1;  // with --layers: the layer whose bitmap is written
  std::string fileName;
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: qvdump [--frame N] FILE\n"
               "       qvdump --bench N FILE\n"
               "       qvdump --layers [--layer I] FILE.lyr\n");
}

// A whole non-negative decimal number that fits 32 bits.
bool ParseCount(const char* text, int32_t& value) {
  if (text == nullptr || *text == '\0') return false;
  int64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// False on a usage error (the caller prints the usage text).
bool ParseArguments(int argc, char** argv, TDumpOptions& options) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--frame") {
      if (!ParseCount(next, options.frame)) return false;
      ++i;
    } else if (arg == "--bench") {
      if (!ParseCount(next, options.benchRuns) || options.benchRuns < 1) return false;
      options.mode = TDumpMode::Bench;
      ++i;
    } else if (arg == "--layers") {
      options.mode = TDumpMode::Layers;
    } else if (arg == "--layer") {
      if (!ParseCount(next, options.layer)) return false;
      ++i;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1 || files.front().empty()) return false;
  if (options.layer >= 0 && options.mode != TDumpMode::Layers) return false;
  options.fileName = files.front();
  return true;
}

// Loads the file the way the window does: transparency of BMP files on, the frame chosen
// through ImageIndex, extension first and then content. Returns an empty string on success,
// otherwise the reason.
std::string LoadLikeTheWindow(TQuorvexIO& io, const std::string& fileName, int32_t frame) {
  io.Params().BMP_HandleTransparency = true;
  io.Params().SetImageIndex(frame);
  bool loaded = false;
  try {
    loaded = io.LoadFromFile(fileName, true);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure while loading";
  }
  if (!loaded) return io.LastError().empty() ? "the file could not be read" : io.LastError();
  TQVBitmap* bitmap = io.QVBitmap();
  if (bitmap == nullptr || bitmap->IsEmpty() || bitmap->Width() <= 0 || bitmap->Height() <= 0)
    return "the file holds an empty image (" + std::to_string(io.Params().Width) + " x " +
           std::to_string(io.Params().Height) + ")";
  return "";
}

// The short name of a format: its saving extension in capitals ("BMP", "JPEG").
std::string FormatName(TIOFileType fileType) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr) return "unknown";
  std::string name = row->SuitableExtension.empty() ? row->FullName : row->SuitableExtension;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ') c = '_';
  }
  return name;
}

int Fail(const std::string& fileName, const std::string& why) {
  std::fprintf(stderr, "qvdump: %s: %s\n", fileName.c_str(), why.c_str());
  return kExitUnreadable;
}

// The bitmap as PAM (P7, RGB_ALPHA, 8 bits) on stdout; false when it could not be written.
bool WritePam(TQVBitmap& bitmap) {
  const std::vector<uint8_t> rgba = QVBitmapToRGBA(bitmap);
  std::string header = "P7\nWIDTH " + std::to_string(bitmap.Width()) + "\nHEIGHT " +
                       std::to_string(bitmap.Height()) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  return std::fwrite(header.data(), 1, header.size(), stdout) == header.size() &&
         std::fwrite(rgba.data(), 1, rgba.size(), stdout) == rgba.size() &&
         std::fflush(stdout) == 0;
}

int RunDump(const TDumpOptions& options) {
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  const std::string why = LoadLikeTheWindow(io, options.fileName, options.frame);
  if (!why.empty()) return Fail(options.fileName, why);
  if (!WritePam(target)) return Fail(options.fileName, "cannot write the image to standard output");
  std::fprintf(stderr, "width=%d height=%d frames=%d format=%s\n", target.Width(), target.Height(),
               std::max<int32_t>(1, io.Params().ImageCount()),
               FormatName(io.Params().FileType).c_str());
  return kExitLoaded;
}

// Processor time of the whole process so far (every thread), in milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int RunBench(const TDumpOptions& options) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  times.reserve(static_cast<size_t>(options.benchRuns));
  double leastCpu = 0;
  for (int32_t run = 0; run <= options.benchRuns; ++run) {
    // Each load starts from a fresh component and bitmap, as a new "Open Image" would.
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    const double cpuStart = ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    const std::string why = LoadLikeTheWindow(io, options.fileName, options.frame);
    const Clock::time_point stop = Clock::now();
    const double cpu = ProcessCpuMs() - cpuStart;
    if (!why.empty()) return Fail(options.fileName, why);
    if (run == 0) continue;
    times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    leastCpu = run == 1 ? cpu : std::min(leastCpu, cpu);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::fprintf(stderr, "median_ms=%.3f min_ms=%.3f min_cpu_ms=%.3f\n", median, times.front(),
               leastCpu);
  return kExitLoaded;
}

// Shortest decimal text that reads back as the same double.
std::string Shortest(double v) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof(text), v);
  return std::string(text, result.ptr);
}

std::string DescribeLayer(int32_t index, TQVLayer& layer) {
  TQVBitmap* b = layer.Bitmap;
  const int32_t bw = b != nullptr ? b->Width() : 0, bh = b != nullptr ? b->Height() : 0;
  return "layer=" + std::to_string(index) + " width=" + std::to_string(layer.Width()) +
         " height=" + std::to_string(layer.Height()) + " bitmap=" + std::to_string(bw) + "x" +
         std::to_string(bh) + " posx=" + std::to_string(layer.PosX()) +
         " posy=" + std::to_string(layer.PosY()) + " rotate=" + Shortest(layer.Rotate()) +
         " centerx=" + Shortest(layer.RotateCenterX) + " centery=" + Shortest(layer.RotateCenterY) +
         " visible=" + (layer.Visible ? "1" : "0") + " locked=" + (layer.Locked ? "1" : "0") +
         " selected=" + (layer.SelectedFlag() ? "1" : "0") +
         " selectable=" + (layer.Selectable ? "1" : "0") +
         " transparency=" + std::to_string(layer.Transparency) +
         " opacity=" + Shortest(layer.Opacity) + " operation=" + std::to_string(layer.Operation) +
         " format=" + QVPixelFormatName(b != nullptr ? b->PixelFormat() : qvnull) +
         " alpha=" + (b != nullptr && b->HasAlphaChannel() ? "1" : "0");
}

int RunLayers(const TDumpOptions& options) {
  // The layers as the view reads them, without a window: the bitmaps keep their stored
  // pixel formats.
  TQVLayerStack view;
  if (!view.LayersLoadFromFile(options.fileName))
    return Fail(options.fileName, "not a layers file");
  if (options.layer >= 0) {
    if (options.layer >= view.LayersCount())
      return Fail(options.fileName, "there is no layer " + std::to_string(options.layer) +
                                        " (the file holds " + std::to_string(view.LayersCount()) +
                                        ")");
    TQVBitmap* bitmap = view.GetLayer(options.layer)->Bitmap;
    if (bitmap == nullptr || bitmap->IsEmpty())
      return Fail(options.fileName, "the layer's bitmap is empty");
    if (!WritePam(*bitmap))
      return Fail(options.fileName, "cannot write the image to standard output");
    return kExitLoaded;
  }
  std::string text;
  for (int32_t i = 0; i < view.LayersCount(); ++i)
    text += DescribeLayer(i, *view.GetLayer(i)) + "\n";
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Fail(options.fileName, "cannot write to standard output");
  return kExitLoaded;
}

}  // namespace

int main(int argc, char** argv) {
  TDumpOptions options;
  if (!ParseArguments(argc, argv, options)) {
    PrintUsage();
    return kExitUsage;
  }
  try {
    switch (options.mode) {
      case TDumpMode::Dump:
        return RunDump(options);
      case TDumpMode::Bench:
        return RunBench(options);
      case TDumpMode::Layers:
        return RunLayers(options);
    }
  } catch (const std::exception& e) {
    return Fail(options.fileName, e.what());
  } catch (...) {
    return Fail(options.fileName, "unexpected failure");
  }
  return kExitUsage;
}
