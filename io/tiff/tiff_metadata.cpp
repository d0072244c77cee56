// What a TIFF directory tells besides its pixels: the image's parameters, names and
// positions, Photoshop, IPTC, XMP and ICC blocks, annotations, the EXIF, GPS and
// interoperability groups, and the resolution.
#include <algorithm>
#include <cmath>
#include <limits>

#include "io/jpeg/jpeg_markers.h"
#include "io/tiff/tiff_context.h"
#include "io/tiff/tiff_tags.h"
#include "raster/settings.h"

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

TIOTIFFCompression CompressionParam(int32_t compression, int32_t t4Options) {
  switch (compression) {
    case 1:
      return ioTIFF_UNCOMPRESSED;
    case 2:
      return ioTIFF_CCITT1D;
    case 3:
      return (t4Options & 1) != 0 ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4:
      return ioTIFF_G4FAX;
    case 5:
      return ioTIFF_LZW;
    case 6:
      return ioTIFF_OLDJPEG;
    case 7:
      return ioTIFF_JPEG;
    case 8:
      return ioTIFF_DEFLATE;
    case 32773:
      return ioTIFF_PACKBITS;
    case 32946:
      return ioTIFF_ZIP;
    default:
      return ioTIFF_UNKNOWN;
  }
}

// Degrees, minutes and seconds with the fractions of degrees and minutes carried down.
void NormaliseDMS(double& d, double& m, double& s) {
  const double wholeD = std::trunc(d);
  m += (d - wholeD) * 60;
  d = wholeD;
  const double wholeM = std::trunc(m);
  s += (m - wholeM) * 60;
  m = wholeM;
}

// A double as a 32-bit integer, truncated and clamped (rationals can be anything).
int32_t ToInt32(double v) {
  if (!(v > INT32_MIN && v < INT32_MAX)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(v);
}

// The text of an EXIF user comment: an 8-byte character code, then the text (UTF-16 in the
// block's byte order for "UNICODE", bytes otherwise).
std::string UserComment(const std::vector<uint8_t>& raw, bool littleEndian) {
  if (raw.size() <= 8) return {};
  std::string out;
  if (std::equal(raw.begin(), raw.begin() + 7, "UNICODE")) {
    for (size_t k = 8; k + 1 < raw.size(); k += 2) {
      const uint32_t c = littleEndian ? (raw[k] | raw[k + 1] << 8) : (raw[k] << 8 | raw[k + 1]);
      if (c == 0) break;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  } else {
    out.assign(raw.begin() + 8, raw.end());
    const size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
  }
  // Cameras pad the comment with blanks.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RawText(const std::vector<uint8_t>& raw) {
  std::string s(raw.begin(), raw.end());
  const size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

}  // namespace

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
    case 0:
      p.TIFF_PhotometInterpret = ioTIFF_WHITEISZERO;
      break;
    case 1:
      p.TIFF_PhotometInterpret = ioTIFF_BLACKISZERO;
      break;
    case 2:
      p.TIFF_PhotometInterpret = ioTIFF_RGB;
      break;
    case 3:
      p.TIFF_PhotometInterpret = ioTIFF_RGBPALETTE;
      break;
    case 4:
      p.TIFF_PhotometInterpret = ioTIFF_TRANSPMASK;
      break;
    case 5:
      p.TIFF_PhotometInterpret = ioTIFF_CMYK;
      break;
    case 6:
      p.TIFF_PhotometInterpret = ioTIFF_YCBCR;
      break;
    case 8:
      p.TIFF_PhotometInterpret = ioTIFF_CIELAB;
      break;
    default:
      break;
  }
  p.TIFF_PlanarConf = PlanarConfiguration;
  p.TIFF_FillOrder = FillOrder;
  p.TIFF_DocumentName = IFD.ReadString(tifftag::DocumentName);
  p.TIFF_ImageDescription = IFD.ReadString(tifftag::ImageDescription);
  p.TIFF_PageName = IFD.ReadString(tifftag::PageName);
  p.TIFF_PageNumber = Clamp32(IFD.ReadInteger(tifftag::PageNumber, -1, 0));
  p.TIFF_PageCount = Clamp32(IFD.ReadInteger(tifftag::PageNumber, -1, 1));
  p.TIFF_NewSubfileType = Clamp32(IFD.ReadInteger(tifftag::NewSubfileType, 0));
  p.TIFF_XPos = ToInt32(IFD.ReadRational(tifftag::XPosition, 0, 0));
  p.TIFF_YPos = ToInt32(IFD.ReadRational(tifftag::YPosition, 0, 0));
  p.FreeColorMap();
  if (!ColorMap.empty()) {
    p.SetColorMapCount(static_cast<int32_t>(ColorMap.size()));
    std::copy(ColorMap.begin(), ColorMap.end(), p.ColorMap());
  }
}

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

void TTIFFReaderContext::ReadExifDirectories() {
  TIOParams& p = Params;
  int32_t count = 0;
  EXIF.Assign(IFD);
  EXIF.Entries.clear();
  GPS.Assign(EXIF);
  Interop.Assign(EXIF);
  // Every offset of one TIFF structure counts from the same origin: the start of an EXIF
  // block, or where the TIFF data begins in its stream.
  const int64_t exifAt = IFD.ReadInteger(tifftag::ExifIFD, 0);
  if (exifAt > 0 && EXIF.ReadIFD(0, count, static_cast<uint64_t>(exifAt))) {
    p.EXIF_HasEXIFData = true;
  } else if (IsEXIFData) {
    // A block without an EXIF directory keeps its EXIF tags in the image directory.
    EXIF.Assign(IFD);
  } else {
    EXIF.Entries.clear();
  }
  const int64_t gpsAt = IFD.ReadInteger(tifftag::GPSIFD, 0);
  if (gpsAt > 0) GPS.ReadIFD(0, count, static_cast<uint64_t>(gpsAt));
  const int64_t interopAt = EXIF.ReadInteger(tifftag::InteropIFD, 0);
  if (interopAt > 0) Interop.ReadIFD(0, count, static_cast<uint64_t>(interopAt));
}

void TTIFFReaderContext::ReadExifFields() {
  TIOParams& p = Params;
  TQVTIFFIFDReader& d = IFD;
  const TQVGlobalSettings& settings = QVGlobalSettings();
  p.EXIF_ImageDescription = d.ReadString(tifftag::ImageDescription);
  p.EXIF_Make = d.ReadString(tifftag::Make);
  p.EXIF_Model = d.ReadString(tifftag::Model);
  p.EXIF_DateTime = d.ReadString(tifftag::DateTime);
  p.EXIF_Orientation = Clamp32(d.ReadInteger(tifftag::Orientation, 1));
  p.EXIF_XResolution = d.ReadRational(tifftag::XResolution, 0, settings.DefaultDPIX);
  p.EXIF_YResolution = d.ReadRational(tifftag::YResolution, 0, settings.DefaultDPIY);
  p.EXIF_ResolutionUnit = Clamp32(d.ReadInteger(tifftag::ResolutionUnit, 2));
  p.EXIF_Software = d.ReadString(tifftag::Software);
  p.EXIF_XPRating = Clamp32(d.ReadInteger(tifftag::XPRating, -1));
  p.EXIF_XPTitle = d.ReadWideString(tifftag::XPTitle);
  p.EXIF_XPComment = d.ReadWideString(tifftag::XPComment);
  p.EXIF_XPAuthor = d.ReadWideString(tifftag::XPAuthor);
  p.EXIF_XPKeywords = d.ReadWideString(tifftag::XPKeywords);
  p.EXIF_XPSubject = d.ReadWideString(tifftag::XPSubject);
  p.EXIF_Artist = d.ReadString(tifftag::Artist);
  for (int i = 0; i < 2; ++i) p.EXIF_WhitePoint[i] = d.ReadRational(tifftag::WhitePoint, i, -1);
  p.EXIF_YCbCrPositioning = Clamp32(d.ReadInteger(tifftag::YCbCrPositioning, -1));
  for (int i = 0; i < 6; ++i)
    p.EXIF_PrimaryChromaticities[i] = d.ReadRational(tifftag::PrimaryChromaticities, i, -1);
  for (int i = 0; i < 3; ++i)
    p.EXIF_YCbCrCoefficients[i] = d.ReadRational(tifftag::YCbCrCoefficients, i, -1);
  for (int i = 0; i < 6; ++i)
    p.EXIF_ReferenceBlackWhite[i] = d.ReadRational(tifftag::ReferenceBlackWhite, i, -1);
  p.EXIF_Copyright = d.ReadString(tifftag::Copyright);

  TQVTIFFIFDReader& e = EXIF;
  auto integer = [&](uint16_t tag, int64_t def = -1, int index = 0) {
    return Clamp32(e.ReadInteger(tag, def, index));
  };
  auto rational = [&](uint16_t tag, double def = -1, int index = 0) {
    return e.ReadRational(tag, index, def);
  };
  p.EXIF_ExposureTime = rational(tifftag::ExposureTime);
  p.EXIF_FNumber = rational(tifftag::FNumber);
  p.EXIF_ExposureProgram = integer(tifftag::ExposureProgram);
  for (int i = 0; i < 2; ++i) p.EXIF_ISOSpeedRatings[i] = integer(tifftag::ISOSpeedRatings, -1, i);
  p.EXIF_ExifVersion = RawText(e.ReadRawData(tifftag::ExifVersion));
  p.EXIF_DateTimeOriginal = e.ReadString(tifftag::DateTimeOriginal);
  p.EXIF_DateTimeDigitized = e.ReadString(tifftag::DateTimeDigitized);
  p.EXIF_CompressedBitsPerPixel = rational(tifftag::CompressedBitsPerPixel);
  p.EXIF_ShutterSpeedValue = rational(tifftag::ShutterSpeedValue);
  p.EXIF_ApertureValue = rational(tifftag::ApertureValue);
  p.EXIF_BrightnessValue = rational(tifftag::BrightnessValue, -1000);
  p.EXIF_ExposureBiasValue = rational(tifftag::ExposureBiasValue, -1000);
  p.EXIF_MaxApertureValue = rational(tifftag::MaxApertureValue, -1000);
  p.EXIF_SubjectDistance = rational(tifftag::SubjectDistance);
  p.EXIF_MeteringMode = integer(tifftag::MeteringMode);
  p.EXIF_LightSource = integer(tifftag::LightSource);
  p.EXIF_Flash = integer(tifftag::Flash);
  p.EXIF_FocalLength = rational(tifftag::FocalLength);
  p.EXIF_SubsecTime = e.ReadString(tifftag::SubsecTime);
  p.EXIF_SubsecTimeOriginal = e.ReadString(tifftag::SubsecTimeOriginal);
  p.EXIF_SubsecTimeDigitized = e.ReadString(tifftag::SubsecTimeDigitized);
  p.EXIF_FlashPixVersion = RawText(e.ReadRawData(tifftag::FlashPixVersion));
  p.EXIF_ColorSpace = integer(tifftag::ColorSpace);
  p.EXIF_ExifImageWidth = integer(tifftag::ExifImageWidth);
  p.EXIF_ExifImageHeight = integer(tifftag::ExifImageHeight);
  p.EXIF_RelatedSoundFile = e.ReadString(tifftag::RelatedSoundFile);
  p.EXIF_FocalPlaneXResolution = rational(tifftag::FocalPlaneXResolution);
  p.EXIF_FocalPlaneYResolution = rational(tifftag::FocalPlaneYResolution);
  p.EXIF_FocalPlaneResolutionUnit = integer(tifftag::FocalPlaneResolutionUnit);
  p.EXIF_ExposureIndex = rational(tifftag::ExposureIndex);
  p.EXIF_SensingMethod = integer(tifftag::SensingMethod);
  p.EXIF_FileSource = integer(tifftag::FileSource);
  p.EXIF_SceneType = integer(tifftag::SceneType);
  p.EXIF_ExposureMode = integer(tifftag::ExposureMode);
  p.EXIF_WhiteBalance = integer(tifftag::WhiteBalance);
  p.EXIF_DigitalZoomRatio = rational(tifftag::DigitalZoomRatio);
  p.EXIF_FocalLengthIn35mmFilm = integer(tifftag::FocalLengthIn35mmFilm);
  p.EXIF_SceneCaptureType = integer(tifftag::SceneCaptureType);
  p.EXIF_GainControl = integer(tifftag::GainControl);
  p.EXIF_Contrast = integer(tifftag::Contrast);
  p.EXIF_Saturation = integer(tifftag::Saturation);
  p.EXIF_Sharpness = integer(tifftag::Sharpness);
  p.EXIF_SubjectDistanceRange = integer(tifftag::SubjectDistanceRange);
  p.EXIF_ImageUniqueID = e.ReadString(tifftag::ImageUniqueID);
  p.EXIF_CameraOwnerName = e.ReadString(tifftag::CameraOwnerName);
  p.EXIF_BodySerialNumber = e.ReadString(tifftag::BodySerialNumber);
  p.EXIF_LensMake = e.ReadString(tifftag::LensMake);
  p.EXIF_LensModel = e.ReadString(tifftag::LensModel);
  p.EXIF_LensSerialNumber = e.ReadString(tifftag::LensSerialNumber);
  p.EXIF_Gamma = rational(tifftag::Gamma);
  for (int i = 0; i < 4; ++i) p.EXIF_SubjectArea[i] = integer(tifftag::SubjectArea, -1, i);
  p.EXIF_SubjectLocationX = integer(tifftag::SubjectLocation, -1, 0);
  p.EXIF_SubjectLocationY = integer(tifftag::SubjectLocation, -1, 1);
  p.EXIF_UserComment = UserComment(e.ReadRawData(tifftag::UserComment), e.LittleEndian);
  p.EXIF_MakerNote = e.ReadRawData(tifftag::MakerNote);

  if (GPS.NumTags() > 0) {
    TQVTIFFIFDReader& g = GPS;
    auto r = [&](uint16_t tag, int index = 0, double def = -1) {
      return g.ReadRational(tag, index, def);
    };
    const std::vector<int64_t> version = g.ReadArrayIntegers(0);
    p.EXIF_GPSVersionID.clear();
    for (size_t i = 0; i < version.size() && i < 4; ++i)
      p.EXIF_GPSVersionID += (i > 0 ? "." : "") + std::to_string(version[i]);
    p.EXIF_GPSLatitudeRef = g.ReadString(1);
    p.EXIF_GPSLatitudeDegrees = r(2, 0, 0);
    p.EXIF_GPSLatitudeMinutes = r(2, 1, 0);
    p.EXIF_GPSLatitudeSeconds = r(2, 2, 0);
    p.EXIF_GPSLongitudeRef = g.ReadString(3);
    p.EXIF_GPSLongitudeDegrees = r(4, 0, 0);
    p.EXIF_GPSLongitudeMinutes = r(4, 1, 0);
    p.EXIF_GPSLongitudeSeconds = r(4, 2, 0);
    p.EXIF_GPSAltitudeRef = Clamp32(g.ReadInteger(5, -1));
    p.EXIF_GPSAltitude = r(6);
    p.EXIF_GPSTimeStampHour = r(7, 0);
    p.EXIF_GPSTimeStampMinute = r(7, 1);
    p.EXIF_GPSTimeStampSecond = r(7, 2);
    p.EXIF_GPSSatellites = g.ReadString(8);
    p.EXIF_GPSStatus = g.ReadString(9);
    p.EXIF_GPSMeasureMode = g.ReadString(10);
    p.EXIF_GPSDOP = r(11);
    p.EXIF_GPSSpeedRef = g.ReadString(12);
    p.EXIF_GPSSpeed = r(13);
    p.EXIF_GPSTrackRef = g.ReadString(14);
    p.EXIF_GPSTrack = r(15);
    p.EXIF_GPSImgDirectionRef = g.ReadString(16);
    p.EXIF_GPSImgDirection = r(17);
    p.EXIF_GPSMapDatum = g.ReadString(18);
    p.EXIF_GPSDestLatitudeRef = g.ReadString(19);
    p.EXIF_GPSDestLatitudeDegrees = r(20, 0, 0);
    p.EXIF_GPSDestLatitudeMinutes = r(20, 1, 0);
    p.EXIF_GPSDestLatitudeSeconds = r(20, 2, 0);
    p.EXIF_GPSDestLongitudeRef = g.ReadString(21);
    p.EXIF_GPSDestLongitudeDegrees = r(22, 0, 0);
    p.EXIF_GPSDestLongitudeMinutes = r(22, 1, 0);
    p.EXIF_GPSDestLongitudeSeconds = r(22, 2, 0);
    p.EXIF_GPSDestBearingRef = g.ReadString(23);
    p.EXIF_GPSDestBearing = r(24);
    p.EXIF_GPSDestDistanceRef = g.ReadString(25);
    p.EXIF_GPSDestDistance = r(26);
    p.EXIF_GPSDateStamp = g.ReadString(29);
    NormaliseDMS(p.EXIF_GPSLatitudeDegrees, p.EXIF_GPSLatitudeMinutes, p.EXIF_GPSLatitudeSeconds);
    NormaliseDMS(p.EXIF_GPSLongitudeDegrees, p.EXIF_GPSLongitudeMinutes,
                 p.EXIF_GPSLongitudeSeconds);
    NormaliseDMS(p.EXIF_GPSDestLatitudeDegrees, p.EXIF_GPSDestLatitudeMinutes,
                 p.EXIF_GPSDestLatitudeSeconds);
    NormaliseDMS(p.EXIF_GPSDestLongitudeDegrees, p.EXIF_GPSDestLongitudeMinutes,
                 p.EXIF_GPSDestLongitudeSeconds);
  }
  if (Interop.NumTags() > 0) {
    p.EXIF_InteropIndex = Interop.ReadString(tifftag::InteropIndex);
    p.EXIF_InteropVersion = RawText(Interop.ReadRawData(tifftag::InteropVersion));
  }
}

void TTIFFReaderContext::ReadResolution() {
  TIOParams& p = Params;
  const TQVGlobalSettings& settings = QVGlobalSettings();
  const double f = p.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
  const double x = p.EXIF_XResolution * f, y = p.EXIF_YResolution * f;
  auto dpi = [](double v, int32_t def) {
    if (!(v >= 0.5 && v < static_cast<double>(INT32_MAX))) return def;
    const int64_t r = Round(v);
    return r == 0 ? def : static_cast<int32_t>(r);
  };
  p.SetDpiX(dpi(x, settings.DefaultDPIX));
  p.SetDpiY(dpi(y, settings.DefaultDPIY));
  p.EXIF_XResolution = x;
  p.EXIF_YResolution = y;
}
