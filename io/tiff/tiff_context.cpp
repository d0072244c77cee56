// The context fields from the chosen directory, with their defaults, and the colour map.
#include <algorithm>

#include "io/ifd/tiff_tags.h"
#include "io/tiff/tiff_context.h"

namespace {

// Saturates rather than wraps: 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void TTIFFReaderContext::ReadFields() {
  // Width and height stay 64-bit here; CheckLayout and the guards judge them later.
  ImageWidth = IFD.ReadInteger(tifftag::ImageWidth, 0);
  ImageHeight = IFD.ReadInteger(tifftag::ImageLength, 0);
  SamplesPerPixel = Clamp32(IFD.ReadInteger(tifftag::SamplesPerPixel, 1));
  BitsPerSample = Clamp32(IFD.ReadInteger(tifftag::BitsPerSample, 1));
  // Strips default to the whole image; 0 and -1 (all ones) mean the same.
  RowsPerStrip = IFD.ReadInteger(tifftag::RowsPerStrip, ImageHeight);
  // A RowsPerStrip of 0, a negative value or one above the height means the whole image is one
  // strip.
  if (RowsPerStrip <= 0 || RowsPerStrip > ImageHeight || RowsPerStrip == 0xFFFFFFFF)
    RowsPerStrip = ImageHeight;
  TileWidth = IFD.ReadInteger(tifftag::TileWidth, 0);
  TileLength = IFD.ReadInteger(tifftag::TileLength, 0);
  PhotometricInterpretation = Clamp32(IFD.ReadInteger(tifftag::Photometric, tiffphotometric::RGB));
  PlanarConfiguration = Clamp32(IFD.ReadInteger(tifftag::PlanarConfiguration, tiffplanar::Contiguous));
  Orientation = Clamp32(IFD.ReadInteger(tifftag::Orientation, 1));
  Compression = Clamp32(IFD.ReadInteger(tifftag::Compression, tiffcompression::None));
  SampleFormat = Clamp32(IFD.ReadInteger(tifftag::SampleFormat, tiffsampleformat::Unsigned));
  Predictor = Clamp32(IFD.ReadInteger(tifftag::Predictor, tiffpredictor::None));
  T4Options = Clamp32(IFD.ReadInteger(tifftag::T4Options, 0));
  T6Options = Clamp32(IFD.ReadInteger(tifftag::T6Options, 0));
  FillOrder = Clamp32(IFD.ReadInteger(tifftag::FillOrder, 1));
  // Any fill order other than 1 or 2 is treated as 1, most significant bit first.
  if (FillOrder != 1 && FillOrder != 2) FillOrder = 1;
  Software = IFD.ReadString(tifftag::Software);
  JPEGProc = Clamp32(IFD.ReadInteger(tifftag::JPEGProc, 0));
  JPEGInterchangeFormat = IFD.ReadInteger(tifftag::JPEGInterchangeFormat, 0);
  JPEGInterchangeFormatLength = IFD.ReadInteger(tifftag::JPEGInterchangeFormatLength, 0);
  JPEGRestartInterval = Clamp32(IFD.ReadInteger(tifftag::JPEGRestartInterval, 0));
  // Each JPEG table tag is read one value per component, up to kJPEGComponents.
  for (int c = 0; c < kJPEGComponents; ++c) {
    JPEGLosslessPredictors[c] = IFD.ReadInteger(tifftag::JPEGLosslessPredictors, 0, c);
    JPEGPointTransforms[c] = IFD.ReadInteger(tifftag::JPEGPointTransforms, 0, c);
    JPEGQTables[c] = IFD.ReadInteger(tifftag::JPEGQTables, 0, c);
    JPEGDCTables[c] = IFD.ReadInteger(tifftag::JPEGDCTables, 0, c);
    JPEGACTables[c] = IFD.ReadInteger(tifftag::JPEGACTables, 0, c);
  }
  // Only the first 64 extra-sample values are kept.
  ExtraSamplesCount =
      static_cast<int32_t>(std::min<uint64_t>(IFD.TagCount(tifftag::ExtraSamples), 64));
  ExtraSamples.clear();
  for (int32_t i = 0; i < ExtraSamplesCount; ++i)
    ExtraSamples.push_back(IFD.ReadInteger(tifftag::ExtraSamples, 0, i));
  for (int i = 0; i < 2; ++i) {
    // The default is 2 in each direction, and a stored 0 also becomes 2.
    const int64_t v = IFD.ReadInteger(tifftag::YCbCrSubSampling, 2, i);
    YCbCrSubSampling[i] = v == 0 ? 2 : Clamp32(v);
  }
  TransferFunction = IFD.ReadArrayIntegers(tifftag::TransferFunction);
  JPEGTables = IFD.ReadRawData(tifftag::JPEGTables);
  // A one-bit, one-sample "RGB" image of the fax compressions is white-is-zero.
  if (SamplesPerPixel == 1 && BitsPerSample == 1 && Compression >= tiffcompression::None &&
      Compression <= tiffcompression::Group4 &&
      PhotometricInterpretation == tiffphotometric::RGB)
    PhotometricInterpretation = tiffphotometric::WhiteIsZero;
}

void TTIFFReaderContext::ReadColorMap() {
  ColorMap.clear();
  // Without the tag, or with bits outside 1 to 16, the map stays empty.
  if (IFD.FindTAG(tifftag::ColorMap) < 0 || BitsPerSample < 1 || BitsPerSample > 16) return;
  const std::vector<int64_t> values = IFD.ReadArrayIntegers(tifftag::ColorMap);
  // 2 to the power of BitsPerSample entries: 8 bits give 256 entries and expect 768 values, entry
  // i having red at i, green at 256 + i and blue at 512 + i.
  const size_t entries = size_t{1} << BitsPerSample;
  // All reds, then all greens, then all blues; a short map gives black for what it lacks.
  ColorMap.assign(entries, TRGB{0, 0, 0});
  auto high = [&](size_t i) {
    // Only the high byte of each 16-bit value is kept: 0xFFFF gives 255 and 0x8000 gives 128.
    return i < values.size() ? static_cast<uint8_t>((values[i] >> 8) & 0xFF) : uint8_t{0};
  };
  for (size_t i = 0; i < entries; ++i) {
    ColorMap[i].r = high(i);
    ColorMap[i].g = high(entries + i);
    ColorMap[i].b = high(2 * entries + i);
  }
}
