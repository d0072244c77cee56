// The seed forms made from a conformance image read by the I/O component: "raw", the raw
// bitmap record the layers file stores, and "p6wide", 16-bit binary colour maps.
#include "fuzz/seed_forms.h"

#include <string>

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

bool QVReadSeedImage(const TSeedBytes& file, TQVBitmap& bitmap) {
  TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
  const TIOFileType type = FindStreamFormat(stream);
  stream.SetPosition(0);
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  return type != ioUnknown && io.LoadFromStream(stream, type) && !bitmap.IsEmpty();
}

TSeedBytes QVStreamBytes(TMemoryStream& stream) {
  TSeedBytes bytes = stream.Data();
  bytes.resize(static_cast<size_t>(stream.Position()));
  return bytes;
}

namespace {

// A binary colour map of the image with two-byte samples (most significant first) scaled to
// `maxValue`.
TSeedBytes WidePixmap(TQVBitmap& bitmap, uint32_t maxValue) {
  const std::string header = "P6\n" + std::to_string(bitmap.Width()) + " " +
                             std::to_string(bitmap.Height()) + "\n" + std::to_string(maxValue) +
                             "\n";
  TSeedBytes out(header.begin(), header.end());
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TRGB c = bitmap.Pixels(x, y);
      for (uint8_t level : {c.r, c.g, c.b}) {
        const uint32_t v = (level * maxValue + 127) / 255;
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
      }
    }
  return out;
}

const bool kRegistered = QVRegisterSeedForm("raw", [](const TSeedBytes& file) {
  TQVBitmap bitmap;
  if (!QVReadSeedImage(file, bitmap)) return std::vector<TSeedBytes>{};
  TMemoryStream out;
  bitmap.SaveRAWToBufferOrStream(nullptr, &out, true);
  return std::vector<TSeedBytes>{QVStreamBytes(out)};
});

// "p6wide": the image as 16-bit binary colour maps, at the full range and at a maximum that
// needs scaling.
const bool kRegisteredWide = QVRegisterSeedForm("p6wide", [](const TSeedBytes& file) {
  TQVBitmap bitmap;
  if (!QVReadSeedImage(file, bitmap)) return std::vector<TSeedBytes>{};
  return std::vector<TSeedBytes>{WidePixmap(bitmap, 65535), WidePixmap(bitmap, 1000)};
});

}  // namespace
