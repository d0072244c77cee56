// What a TIFF directory tells besides its pixels: the image's parameters, names and
// positions, Photoshop, IPTC, XMP and ICC blocks, annotations, and the resolution (the EXIF,
// GPS and interoperability groups are the EXIF decoder's, io/exif/).
#include <algorithm>

#include "io/ifd/tiff_tags.h"
#include "io/jpeg/jpeg_markers.h"
#include "io/tiff/tiff_context.h"
#include "raster/settings.h"

namespace {

// Narrows a 64-bit tag value without wrapping: a width of 5,000,000,000 becomes INT32_MAX, and
// anything below INT32_MIN becomes INT32_MIN.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Maps the directory's Compression value to the reader's enum; any value not listed gives
// ioTIFF_UNKNOWN.
TIOTIFFCompression CompressionParam(int32_t compression, int32_t t4Options) {
  switch (compression) {
    case tiffcompression::None:
      return ioTIFF_UNCOMPRESSED;
    case tiffcompression::CCITT1D:
      return ioTIFF_CCITT1D;
    case tiffcompression::Group3:
      // Bit 0 of T4Options selects two-dimensional coding: T4Options 1 or 5 gives G3FAX2D, 0 or 4
      // gives G3FAX1D.
      return (t4Options & 1) != 0 ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case tiffcompression::Group4:
      return ioTIFF_G4FAX;
    case tiffcompression::LZW:
      return ioTIFF_LZW;
    case tiffcompression::OldJPEG:
      return ioTIFF_OLDJPEG;
    case tiffcompression::JPEG:
      return ioTIFF_JPEG;
    case tiffcompression::Deflate:
      return ioTIFF_DEFLATE;
    case tiffcompression::PackBits:
      return ioTIFF_PACKBITS;
    case tiffcompression::AdobeDeflate:
      return ioTIFF_ZIP;
    default:
      return ioTIFF_UNKNOWN;
  }
}

// A double as a 32-bit integer, truncated and clamped (rationals can be anything).
int32_t ToInt32(double v) {
  // The negated test also catches NaN, which fails both comparisons and then matches neither sign,
  // so it gives 0. Inside the range the cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (!(v > INT32_MIN && v < INT32_MAX)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(v);
}

}  // namespace

// Copies the decoded directory fields into Params; OriginalWidth and OriginalHeight start equal to
// the clamped size.
void TTIFFReaderContext::FillImageParams() {
  TIOParams& p = Params;
  p.BitsPerSample = BitsPerSample;
  p.SamplesPerPixel = SamplesPerPixel;
  p.Width = Clamp32(ImageWidth);
  p.Height = Clamp32(ImageHeight);
  p.OriginalWidth = p.Width;
  p.OriginalHeight = p.Height;
  p.TIFF_BigTIFF = IFD.IsBigTIFF;
  p.TIFF_ByteOrder = IFD.LittleEndian ? ioLittleEndian : ioBigEndian;
  p.TIFF_Orientation = Orientation;
  p.TIFF_Compression = CompressionParam(Compression, T4Options);
  switch (PhotometricInterpretation) {
    case tiffphotometric::WhiteIsZero:
      p.TIFF_PhotometInterpret = ioTIFF_WHITEISZERO;
      break;
    case tiffphotometric::BlackIsZero:
      p.TIFF_PhotometInterpret = ioTIFF_BLACKISZERO;
      break;
    case tiffphotometric::RGB:
      p.TIFF_PhotometInterpret = ioTIFF_RGB;
      break;
    case tiffphotometric::Palette:
      p.TIFF_PhotometInterpret = ioTIFF_RGBPALETTE;
      break;
    case tiffphotometric::TransparencyMask:
      p.TIFF_PhotometInterpret = ioTIFF_TRANSPMASK;
      break;
    case tiffphotometric::CMYK:
      p.TIFF_PhotometInterpret = ioTIFF_CMYK;
      break;
    case tiffphotometric::YCbCr:
      p.TIFF_PhotometInterpret = ioTIFF_YCBCR;
      break;
    case tiffphotometric::CIELab:
      p.TIFF_PhotometInterpret = ioTIFF_CIELAB;
      break;
    // An unlisted value leaves TIFF_PhotometInterpret as it was.
    default:
      break;
  }
  p.TIFF_PlanarConf = PlanarConfiguration;
  p.TIFF_FillOrder = FillOrder;
  p.TIFF_DocumentName = IFD.ReadString(tifftag::DocumentName);
  p.TIFF_ImageDescription = IFD.ReadString(tifftag::ImageDescription);
  p.TIFF_PageName = IFD.ReadString(tifftag::PageName);
  // PageNumber holds two values, read here by index: 0 is the page number and 1 the page count,
  // with -1 when the tag is absent.
  p.TIFF_PageNumber = Clamp32(IFD.ReadInteger(tifftag::PageNumber, -1, 0));
  p.TIFF_PageCount = Clamp32(IFD.ReadInteger(tifftag::PageNumber, -1, 1));
  p.TIFF_NewSubfileType = Clamp32(IFD.ReadInteger(tifftag::NewSubfileType, 0));
  p.TIFF_XPos = ToInt32(IFD.ReadRational(tifftag::XPosition, 0, 0));
  p.TIFF_YPos = ToInt32(IFD.ReadRational(tifftag::YPosition, 0, 0));
  // Freed first so that a directory without ColorMap leaves no palette behind in Params.
  p.FreeColorMap();
  if (!ColorMap.empty()) {
    p.SetColorMapCount(static_cast<int32_t>(ColorMap.size()));
    std::copy(ColorMap.begin(), ColorMap.end(), p.ColorMap());
  }
}

// Empty IPTC, XMP, ICC and annotation blocks leave their fields untouched, while the two Photoshop
// fields are always overwritten, possibly with empty data.
void TTIFFReaderContext::ReadMetadata() {
  TIOParams& p = Params;
  p.TIFF_PhotoshopImageResources = IFD.ReadRawData(tifftag::PhotoshopResources);
  p.TIFF_PhotoshopImageSourceData = IFD.ReadRawData(tifftag::PhotoshopImageSourceData);
  const std::vector<uint8_t> iptc = IFD.ReadRawData(tifftag::IPTC);
  if (!iptc.empty()) QVReadIPTCDatasets(iptc.data(), iptc.size(), p.IPTC_Info);
  const std::vector<uint8_t> xmp = IFD.ReadRawData(tifftag::XMP);
  if (!xmp.empty()) p.XMP_Info.assign(xmp.begin(), xmp.end());
  const std::vector<uint8_t> icc = IFD.ReadRawData(tifftag::ICCProfile);
  if (!icc.empty()) p.InputICCProfile.LoadFromBuffer(icc.data(), icc.size());
  std::vector<uint8_t> wang = IFD.ReadRawData(tifftag::WangAnnotation);
  if (!wang.empty()) p.Annotations.push_back(std::move(wang));
}

// Writes the converted per-inch values back into EXIF_XResolution and EXIF_YResolution while the
// unit stays 3, so it must run once per directory: a second call would scale centimetre values by
// 2.54 again.
void TTIFFReaderContext::ReadResolution() {
  TIOParams& p = Params;
  const TQVGlobalSettings& settings = QVGlobalSettings();
  // Unit 3 means per centimetre: 118.11 per cm times 2.54 gives 300.0 per inch. Any other unit is
  // taken as per inch.
  const double f = p.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
  const double x = p.EXIF_XResolution * f, y = p.EXIF_YResolution * f;
  auto dpi = [](double v, int32_t def) {
    // Values below 0.5, NaN and values at or past INT32_MAX fall back to the global default;
    // otherwise 299.7 rounds to 300.
    if (!(v >= 0.5 && v < static_cast<double>(INT32_MAX))) return def;
    const int64_t r = Round(v);
    return r == 0 ? def : static_cast<int32_t>(r);
  };
  p.SetDpiX(dpi(x, settings.DefaultDPIX));
  p.SetDpiY(dpi(y, settings.DefaultDPIY));
  p.EXIF_XResolution = x;
  p.EXIF_YResolution = y;
}
