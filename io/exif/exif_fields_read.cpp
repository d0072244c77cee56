// The EXIF group from the directories of a TIFF structure.
#include "io/exif/exif_read.h"

#include <algorithm>
#include <cmath>

#include "io/ifd/tiff_tags.h"
#include "io/io_params.h"
#include "raster/settings.h"

namespace {

// Saturates a 64-bit tag value into the int32 range instead of wrapping, so 5000000000 becomes
// INT32_MAX and a value below INT32_MIN becomes INT32_MIN.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Degrees, minutes and seconds with the fractions of degrees and minutes carried down.
void NormaliseDMS(double& d, double& m, double& s) {
  // std::trunc rounds toward zero, so a negative degree value keeps its sign in all three parts.
  // Example: d = 12.5, m = 30.25, s = 10 gives d = 12, m = 60, s = 25. The carry only goes down,
  // so minutes may end at 60 or more.
  const double wholeD = std::trunc(d);
  m += (d - wholeD) * 60;
  d = wholeD;
  const double wholeM = std::trunc(m);
  s += (m - wholeM) * 60;
  m = wholeM;
}

// The text of an EXIF user comment: an 8-byte character code, then the text (UTF-16 in the
// block's byte order for "UNICODE", bytes otherwise).
std::string UserComment(const std::vector<uint8_t>& raw, bool littleEndian) {
  // Eight bytes or fewer hold at most the character code and no text, giving an empty comment.
  if (raw.size() <= 8) return {};
  std::string out;
  // Only the first seven bytes of the code are compared; the eighth is not looked at.
  if (std::equal(raw.begin(), raw.begin() + 7, "UNICODE")) {
    // Reads 16-bit units from byte 8; a last odd byte is dropped because k + 1 must still be
    // inside the data.
    for (size_t k = 8; k + 1 < raw.size(); k += 2) {
      const uint32_t c = littleEndian ? (raw[k] | raw[k + 1] << 8) : (raw[k] << 8 | raw[k + 1]);
      // A zero unit ends the text even if more bytes follow.
      if (c == 0) break;
      // Each 16-bit unit is encoded on its own into one to three UTF-8 bytes; for example c = 0xE9
      // gives 0xC3 0xA9.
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
    // Any other character code has its bytes copied unchanged, cut at the first zero byte.
    out.assign(raw.begin() + 8, raw.end());
    const size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
  }
  // Cameras pad the comment with blanks.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Byte fields such as the version tags become text up to their first zero byte, or in full when
// they have none.
std::string RawText(const std::vector<uint8_t>& raw) {
  std::string s(raw.begin(), raw.end());
  const size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

}  // namespace

// dirs.Image must already hold the first directory read, since every other reader here starts from
// its state.
bool QVReadExifDirectories(TQVExifDirectories& dirs, bool isBlock) {
  const TQVTIFFIFDReader& image = dirs.Image;
  TQVTIFFIFDReader& exif = dirs.Exif;
  int32_t count = 0;
  bool found = false;
  // Exif takes over the image reader's state, and its entries are then cleared, so GPS and Interop
  // copy that state with no entries of their own.
  exif.Assign(image);
  exif.Entries.clear();
  dirs.GPS.Assign(exif);
  dirs.Interop.Assign(exif);
  // Every offset of one TIFF structure counts from the same origin: the start of an EXIF
  // block, or where the TIFF data begins in its stream.
  const int64_t exifAt = dirs.Image.ReadInteger(tifftag::ExifIFD, 0);
  // The EXIF directory counts only when its offset is positive and ReadIFD succeeds; only then
  // does the function return true.
  if (exifAt > 0 && exif.ReadIFD(0, count, static_cast<uint64_t>(exifAt))) {
    found = true;
  } else if (isBlock) {
    // A block without an EXIF directory keeps its EXIF tags in the image directory.
    exif.Assign(image);
  } else {
    // A TIFF file without an EXIF directory gets an empty reader, so every EXIF-directory field
    // falls back to its default.
    exif.Entries.clear();
  }
  const int64_t gpsAt = dirs.Image.ReadInteger(tifftag::GPSIFD, 0);
  // The GPS offset comes from the image directory; the count written by ReadIFD is not used
  // afterwards.
  if (gpsAt > 0) dirs.GPS.ReadIFD(0, count, static_cast<uint64_t>(gpsAt));
  // The interoperability offset is looked up in exif, which for a block without an EXIF directory
  // is the image directory itself.
  const int64_t interopAt = exif.ReadInteger(tifftag::InteropIFD, 0);
  if (interopAt > 0) dirs.Interop.ReadIFD(0, count, static_cast<uint64_t>(interopAt));
  return found;
}

// Reads the image directory first, then the EXIF directory, then GPS and interoperability only
// where those readers hold tags. Fields that are read always overwrite params, taking the given
// default when the tag is missing.
void QVReadExifFields(TQVExifDirectories& dirs, TIOParams& p) {
  TQVTIFFIFDReader& d = dirs.Image;
  const TQVGlobalSettings& settings = QVGlobalSettings();
  p.EXIF_ImageDescription = d.ReadString(tifftag::ImageDescription);
  p.EXIF_Make = d.ReadString(tifftag::Make);
  p.EXIF_Model = d.ReadString(tifftag::Model);
  p.EXIF_DateTime = d.ReadString(tifftag::DateTime);
  // A missing orientation reads 1 and a missing resolution unit 2. A missing resolution takes the
  // global default DPI rather than -1.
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

  TQVTIFFIFDReader& e = dirs.Exif;
  // ReadInteger takes (tag, default, index) but ReadRational takes (tag, index, default); these
  // lambdas give both the same (tag, default, index) call order.
  auto integer = [&](uint16_t tag, int64_t def = -1, int index = 0) {
    return Clamp32(e.ReadInteger(tag, def, index));
  };
  auto rational = [&](uint16_t tag, double def = -1, int index = 0) {
    return e.ReadRational(tag, index, def);
  };
  p.EXIF_ExposureTime = rational(tifftag::ExposureTime);
  p.EXIF_FNumber = rational(tifftag::FNumber);
  p.EXIF_ExposureProgram = integer(tifftag::ExposureProgram);
  // ISOSpeedRatings may hold several values; the first two are kept, each -1 when absent.
  for (int i = 0; i < 2; ++i) p.EXIF_ISOSpeedRatings[i] = integer(tifftag::ISOSpeedRatings, -1, i);
  p.EXIF_ExifVersion = RawText(e.ReadRawData(tifftag::ExifVersion));
  p.EXIF_DateTimeOriginal = e.ReadString(tifftag::DateTimeOriginal);
  p.EXIF_DateTimeDigitized = e.ReadString(tifftag::DateTimeDigitized);
  p.EXIF_CompressedBitsPerPixel = rational(tifftag::CompressedBitsPerPixel);
  p.EXIF_ShutterSpeedValue = rational(tifftag::ShutterSpeedValue);
  p.EXIF_ApertureValue = rational(tifftag::ApertureValue);
  // These three read -1000 when missing, matching the defaults in the field group.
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
  // The lambda's default is -1, so a missing tag leaves -1 here, not the 0 the field starts with.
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
  // SubjectLocation holds X at index 0 and Y at index 1.
  p.EXIF_SubjectLocationX = integer(tifftag::SubjectLocation, -1, 0);
  p.EXIF_SubjectLocationY = integer(tifftag::SubjectLocation, -1, 1);
  // The EXIF reader's byte order is passed so that UTF-16 comments are decoded in the block's byte
  // order.
  p.EXIF_UserComment = UserComment(e.ReadRawData(tifftag::UserComment), e.LittleEndian);
  // The maker note is kept as raw bytes with no decoding.
  p.EXIF_MakerNote = e.ReadRawData(tifftag::MakerNote);

  // Without GPS tags this whole group is skipped, so the GPS fields in params keep whatever values
  // they held before the call.
  if (dirs.GPS.NumTags() > 0) {
    TQVTIFFIFDReader& g = dirs.GPS;
    // Rationals here default to -1 unless a call passes 0, as the coordinate parts do.
    auto r = [&](uint16_t tag, int index = 0, double def = -1) {
      return g.ReadRational(tag, index, def);
    };
    const std::vector<int64_t> version = g.ReadArrayIntegers(0);
    p.EXIF_GPSVersionID.clear();
    for (size_t i = 0; i < version.size() && i < 4; ++i) {
      if (i > 0) p.EXIF_GPSVersionID += '.';
      p.EXIF_GPSVersionID += std::to_string(version[i]);
    }
    p.EXIF_GPSLatitudeRef = g.ReadString(1);
    // Each coordinate part defaults to 0, so a missing coordinate reads 0, 0, 0, like the fields'
    // initial values.
    p.EXIF_GPSLatitudeDegrees = r(2, 0, 0);
    p.EXIF_GPSLatitudeMinutes = r(2, 1, 0);
    p.EXIF_GPSLatitudeSeconds = r(2, 2, 0);
    p.EXIF_GPSLongitudeRef = g.ReadString(3);
    p.EXIF_GPSLongitudeDegrees = r(4, 0, 0);
    p.EXIF_GPSLongitudeMinutes = r(4, 1, 0);
    p.EXIF_GPSLongitudeSeconds = r(4, 2, 0);
    p.EXIF_GPSAltitudeRef = Clamp32(g.ReadInteger(5, -1));
    p.EXIF_GPSAltitude = r(6);
    // The timestamp's three rationals are hour, minute and second, each -1 when missing.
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
    // Tag 29 is the date stamp; tags 27 and 28 are not read.
    p.EXIF_GPSDateStamp = g.ReadString(29);
    // Normalising runs after all reads, so every coordinate, including one read as 0, 0, 0, goes
    // through it.
    NormaliseDMS(p.EXIF_GPSLatitudeDegrees, p.EXIF_GPSLatitudeMinutes, p.EXIF_GPSLatitudeSeconds);
    NormaliseDMS(p.EXIF_GPSLongitudeDegrees, p.EXIF_GPSLongitudeMinutes,
                 p.EXIF_GPSLongitudeSeconds);
    NormaliseDMS(p.EXIF_GPSDestLatitudeDegrees, p.EXIF_GPSDestLatitudeMinutes,
                 p.EXIF_GPSDestLatitudeSeconds);
    NormaliseDMS(p.EXIF_GPSDestLongitudeDegrees, p.EXIF_GPSDestLongitudeMinutes,
                 p.EXIF_GPSDestLongitudeSeconds);
  }
  // Read only when the interoperability directory was found and holds tags; otherwise these two
  // fields keep their earlier values.
  if (dirs.Interop.NumTags() > 0) {
    p.EXIF_InteropIndex = dirs.Interop.ReadString(tifftag::InteropIndex);
    p.EXIF_InteropVersion = RawText(dirs.Interop.ReadRawData(tifftag::InteropVersion));
  }
}

