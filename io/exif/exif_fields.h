// The EXIF group of the parameters record: what the image's EXIF block (a JPEG's APP1
// segment or a TIFF file's own directories) says about the camera, the exposure and the
// place. Kept apart so that ResetInfo can clear it as a whole. Numeric fields that the
// block does not hold read -1 (the three "value" fields of the exposure -1000); text fields
// read empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQVBitmap;

struct TIOEXIFFields {
  bool EXIF_HasEXIFData = false;
  // The thumbnail of the EXIF block (the second directory), turned upright; none without one.
  std::shared_ptr<TQVBitmap> EXIF_Bitmap;

  // The image directory.
  std::string EXIF_ImageDescription, EXIF_Make, EXIF_Model, EXIF_DateTime, EXIF_Software;
  std::string EXIF_Artist, EXIF_Copyright;
  int32_t EXIF_Orientation = 0;
  double EXIF_XResolution = 0;
  double EXIF_YResolution = 0;
  int32_t EXIF_ResolutionUnit = 0;
  int32_t EXIF_XPRating = -1;
  std::string EXIF_XPTitle, EXIF_XPComment, EXIF_XPAuthor, EXIF_XPKeywords, EXIF_XPSubject;
  double EXIF_WhitePoint[2] = {-1, -1};
  int32_t EXIF_YCbCrPositioning = -1;
  double EXIF_PrimaryChromaticities[6] = {-1, -1, -1, -1, -1, -1};
  double EXIF_YCbCrCoefficients[3] = {-1, -1, -1};
  double EXIF_ReferenceBlackWhite[6] = {-1, -1, -1, -1, -1, -1};

  // The EXIF directory.
  double EXIF_ExposureTime = -1;
  double EXIF_FNumber = -1;
  int32_t EXIF_ExposureProgram = -1;
  int32_t EXIF_ISOSpeedRatings[2] = {-1, -1};
  std::string EXIF_ExifVersion;
  std::string EXIF_DateTimeOriginal, EXIF_DateTimeDigitized;
  double EXIF_CompressedBitsPerPixel = -1;
  double EXIF_ShutterSpeedValue = -1;
  double EXIF_ApertureValue = -1;
  double EXIF_BrightnessValue = -1000;
  double EXIF_ExposureBiasValue = -1000;
  double EXIF_MaxApertureValue = -1000;
  double EXIF_SubjectDistance = -1;
  int32_t EXIF_MeteringMode = -1;
  int32_t EXIF_LightSource = -1;
  int32_t EXIF_Flash = -1;
  double EXIF_FocalLength = -1;
  std::string EXIF_SubsecTime, EXIF_SubsecTimeOriginal, EXIF_SubsecTimeDigitized;
  std::string EXIF_FlashPixVersion;
  int32_t EXIF_ColorSpace = -1;
  int32_t EXIF_ExifImageWidth = 0, EXIF_ExifImageHeight = 0;
  std::string EXIF_RelatedSoundFile;
  double EXIF_FocalPlaneXResolution = -1;
  double EXIF_FocalPlaneYResolution = -1;
  int32_t EXIF_FocalPlaneResolutionUnit = -1;
  double EXIF_ExposureIndex = -1;
  int32_t EXIF_SensingMethod = -1;
  int32_t EXIF_FileSource = -1;
  int32_t EXIF_SceneType = -1;
  int32_t EXIF_ExposureMode = -1;
  int32_t EXIF_WhiteBalance = -1;
  double EXIF_DigitalZoomRatio = -1;
  int32_t EXIF_FocalLengthIn35mmFilm = -1;
  int32_t EXIF_SceneCaptureType = -1;
  int32_t EXIF_GainControl = -1;
  int32_t EXIF_Contrast = -1;
  int32_t EXIF_Saturation = -1;
  int32_t EXIF_Sharpness = -1;
  int32_t EXIF_SubjectDistanceRange = -1;
  std::string EXIF_ImageUniqueID, EXIF_CameraOwnerName, EXIF_BodySerialNumber;
  std::string EXIF_LensMake, EXIF_LensModel, EXIF_LensSerialNumber;
  double EXIF_Gamma = -1;
  int32_t EXIF_SubjectArea[4] = {-1, -1, -1, -1};
  int32_t EXIF_SubjectLocationX = -1, EXIF_SubjectLocationY = -1;
  // The comment without its 8-byte character code; UTF-16 comments are given as UTF-8.
  std::string EXIF_UserComment;
  std::vector<uint8_t> EXIF_MakerNote;

  // The GPS directory. Degrees, minutes and seconds are normalised: whole degrees and
  // minutes, the fractions carried down to the seconds.
  std::string EXIF_GPSVersionID;  // "2.2.0.0"
  std::string EXIF_GPSLatitudeRef;
  double EXIF_GPSLatitudeDegrees = 0, EXIF_GPSLatitudeMinutes = 0, EXIF_GPSLatitudeSeconds = 0;
  std::string EXIF_GPSLongitudeRef;
  double EXIF_GPSLongitudeDegrees = 0, EXIF_GPSLongitudeMinutes = 0, EXIF_GPSLongitudeSeconds = 0;
  int32_t EXIF_GPSAltitudeRef = -1;
  double EXIF_GPSAltitude = -1;
  double EXIF_GPSTimeStampHour = -1, EXIF_GPSTimeStampMinute = -1, EXIF_GPSTimeStampSecond = -1;
  std::string EXIF_GPSSatellites, EXIF_GPSStatus, EXIF_GPSMeasureMode;
  double EXIF_GPSDOP = -1;
  std::string EXIF_GPSSpeedRef;
  double EXIF_GPSSpeed = -1;
  std::string EXIF_GPSTrackRef;
  double EXIF_GPSTrack = -1;
  std::string EXIF_GPSImgDirectionRef;
  double EXIF_GPSImgDirection = -1;
  std::string EXIF_GPSMapDatum;
  std::string EXIF_GPSDestLatitudeRef;
  double EXIF_GPSDestLatitudeDegrees = 0, EXIF_GPSDestLatitudeMinutes = 0,
         EXIF_GPSDestLatitudeSeconds = 0;
  std::string EXIF_GPSDestLongitudeRef;
  double EXIF_GPSDestLongitudeDegrees = 0, EXIF_GPSDestLongitudeMinutes = 0,
         EXIF_GPSDestLongitudeSeconds = 0;
  std::string EXIF_GPSDestBearingRef;
  double EXIF_GPSDestBearing = -1;
  std::string EXIF_GPSDestDistanceRef;
  double EXIF_GPSDestDistance = -1;
  std::string EXIF_GPSDateStamp;

  // The interoperability directory.
  std::string EXIF_InteropIndex;  // "R98" sRGB, "R03" Adobe RGB (1998)
  std::string EXIF_InteropVersion;
};
