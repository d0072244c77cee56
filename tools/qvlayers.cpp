// qvlayers: builds a layers file from ordinary images, through the view's own writer.
//
//   qvlayers OUT.lyr BASE_IMAGE [LAYER_IMAGE@X,Y[,rot=DEG][,locked][,selected][,opacity=F] ...]
//
// BASE_IMAGE becomes layer 0 (locked, without a box, as the view starts it); each further
// image becomes the next layer at (X, Y) with the given angle (degrees, counter-clockwise),
// lock, selection and opacity. Images are read as "Open Image" reads them: by extension,
// then by content, the alpha of 32-bit BMP files kept. The file is written with zlib-compressed bitmaps.
//
// Exit codes: 0 written, 1 an image could not be read or the file not written (one line on
// stderr), 2 usage error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "view/core/layer_stack.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct TLayerSpec {
  std::string fileName;
  int32_t x = 0, y = 0;
  double rotate = 0;
  bool locked = false, selected = false;
  double opacity = 1.0;
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: qvlayers OUT.lyr BASE_IMAGE "
               "[LAYER_IMAGE@X,Y[,rot=DEG][,locked][,selected][,opacity=F] ...]\n");
}

bool ParseInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "NAME@X,Y[,option...]"; the last '@' separates the name, so names may contain one.
bool ParseLayer(const std::string& arg, TLayerSpec& spec) {
  const size_t at = arg.rfind('@');
  if (at == std::string::npos || at == 0) return false;
  spec.fileName = arg.substr(0, at);
  const std::vector<std::string> parts = Split(arg.substr(at + 1), ',');
  if (parts.size() < 2 || !ParseInt(parts[0], spec.x) || !ParseInt(parts[1], spec.y)) return false;
  for (size_t i = 2; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p == "locked") {
      spec.locked = true;
    } else if (p == "selected") {
      spec.selected = true;
    } else if (p.rfind("rot=", 0) == 0) {
      if (!ParseFloat(p.substr(4), spec.rotate)) return false;
    } else if (p.rfind("opacity=", 0) == 0) {
      if (!ParseFloat(p.substr(8), spec.opacity)) return false;
    } else {
      return false;
    }
  }
  return true;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "qvlayers: %s\n", what.c_str());
  return kExitFailed;
}

// Reads an image into a bitmap; empty on success, else the reason.
std::string LoadInto(TQVBitmap& bitmap, const std::string& fileName) {
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  // As the window reads them: the alpha of 32-bit BMP files is kept.
  io.Params().BMP_HandleTransparency = true;
  if (!io.LoadFromFile(fileName, true) || bitmap.IsEmpty())
    return fileName + ": " + (io.LastError().empty() ? "the image could not be read" : io.LastError());
  return "";
}

int Run(const std::string& outName, const std::string& baseName, const std::vector<TLayerSpec>& layers) {
  // The layers without a window: they keep the images' own pixel formats.
  TQVLayerStack view;
  std::string why = LoadInto(*view.QVBitmap(), baseName);
  if (!why.empty()) return Fail(why);
  for (const TLayerSpec& spec : layers) {
    // Each image is read into a bitmap of its own that the new layer then takes.
    auto image = std::make_unique<TQVBitmap>();
    why = LoadInto(*image, spec.fileName);
    if (!why.empty()) return Fail(why);
    view.LayersAdd(image.release(), false);
    TQVLayer* layer = view.CurrentLayer();
    layer->SetPosX(spec.x);
    layer->SetPosY(spec.y);
    layer->SetRotate(spec.rotate);
    layer->Locked = spec.locked;
    layer->Opacity = spec.opacity;
  }
  // Adding a layer selects it alone; the selection is the one asked for.
  view.GetLayer(0)->SetSelectedFlag(false);
  for (size_t i = 0; i < layers.size(); ++i)
    view.GetLayer(static_cast<int32_t>(i + 1))->SetSelectedFlag(layers[i].selected);
  view.LayersSaveToFile(outName, -1);
  return kExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    PrintUsage();
    return kExitUsage;
  }
  std::vector<TLayerSpec> layers;
  for (int i = 3; i < argc; ++i) {
    TLayerSpec spec;
    if (!ParseLayer(argv[i], spec)) {
      std::fprintf(stderr, "qvlayers: cannot read the layer \"%s\"\n", argv[i]);
      PrintUsage();
      return kExitUsage;
    }
    layers.push_back(spec);
  }
  try {
    return Run(argv[1], argv[2], layers);
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("unexpected failure");
  }
}
