// Tag numbers the TIFF reader, the EXIF decoder and detection look up, and the values of the
// tags that name a method (compression, photometric interpretation, predictor, planar
// configuration, sample format).
#pragma once

#include <cstdint>

namespace tifftag {

// Image structure.
constexpr uint16_t NewSubfileType = 254, ImageWidth = 256, ImageLength = 257, BitsPerSample = 258,
                   Compression = 259, Photometric = 262, FillOrder = 266, DocumentName = 269,
                   ImageDescription = 270, Make = 271, Model = 272, StripOffsets = 273,
                   Orientation = 274, SamplesPerPixel = 277, RowsPerStrip = 278,
                   StripByteCounts = 279, XResolution = 282, YResolution = 283,
                   PlanarConfiguration = 284, PageName = 285, XPosition = 286, YPosition = 287,
                   T4Options = 292, T6Options = 293, ResolutionUnit = 296, PageNumber = 297,
                   TransferFunction = 301, Software = 305, DateTime = 306, Artist = 315,
                   Predictor = 317, WhitePoint = 318, PrimaryChromaticities = 319, ColorMap = 320,
                   TileWidth = 322, TileLength = 323, TileOffsets = 324, TileByteCounts = 325,
                   SubIFDs = 330, ExtraSamples = 338, SampleFormat = 339, JPEGTables = 347,
                   JPEGProc = 512, JPEGInterchangeFormat = 513, JPEGInterchangeFormatLength = 514,
                   JPEGRestartInterval = 515, JPEGLosslessPredictors = 517,
                   JPEGPointTransforms = 518, JPEGQTables = 519, JPEGDCTables = 520,
                   JPEGACTables = 521, YCbCrCoefficients = 529, YCbCrSubSampling = 530,
                   YCbCrPositioning = 531, ReferenceBlackWhite = 532;

// Metadata blocks.
constexpr uint16_t XMP = 700, XPRating = 18246, WangAnnotation = 32932, Copyright = 33432,
                   IPTC = 33723, PhotoshopResources = 34377, ExifIFD = 34665, ICCProfile = 34675,
                   GPSIFD = 34853, PhotoshopImageSourceData = 37724, XPTitle = 40091,
                   XPComment = 40092, XPAuthor = 40093, XPKeywords = 40094, XPSubject = 40095,
                   OwnAnnotation = 40101;

// The EXIF directory.
constexpr uint16_t ExposureTime = 33434, FNumber = 33437, ExposureProgram = 34850,
                   ISOSpeedRatings = 34855, ExifVersion = 36864, DateTimeOriginal = 36867,
                   DateTimeDigitized = 36868, CompressedBitsPerPixel = 37122,
                   ShutterSpeedValue = 37377, ApertureValue = 37378, BrightnessValue = 37379,
                   ExposureBiasValue = 37380, MaxApertureValue = 37381, SubjectDistance = 37382,
                   MeteringMode = 37383, LightSource = 37384, Flash = 37385, FocalLength = 37386,
                   SubjectArea = 37396, MakerNote = 37500, UserComment = 37510, SubsecTime = 37520,
                   SubsecTimeOriginal = 37521, SubsecTimeDigitized = 37522, FlashPixVersion = 40960,
                   ColorSpace = 40961, ExifImageWidth = 40962, ExifImageHeight = 40963,
                   RelatedSoundFile = 40964, InteropIFD = 40965, FocalPlaneXResolution = 41486,
                   FocalPlaneYResolution = 41487, FocalPlaneResolutionUnit = 41488,
                   SubjectLocation = 41492, ExposureIndex = 41493, SensingMethod = 41495,
                   FileSource = 41728, SceneType = 41729, ExposureMode = 41986,
                   WhiteBalance = 41987, DigitalZoomRatio = 41988, FocalLengthIn35mmFilm = 41989,
                   SceneCaptureType = 41990, GainControl = 41991, Contrast = 41992,
                   Saturation = 41993, Sharpness = 41994, SubjectDistanceRange = 41996,
                   ImageUniqueID = 42016, CameraOwnerName = 42032, BodySerialNumber = 42033,
                   LensMake = 42035, LensModel = 42036, LensSerialNumber = 42037, Gamma = 42240;

// The interoperability directory.
constexpr uint16_t InteropIndex = 1, InteropVersion = 2;

}  // namespace tifftag

// Values of the compression tag.
namespace tiffcompression {
// Raw values of the compression tag as a file stores them, not the ordinals of TIOTIFFCompression:
// None is 1 here while ioTIFF_UNCOMPRESSED is 0, so the two must not be mixed. Deflate and
// AdobeDeflate are two codes for the same zlib method. PackBits and AdobeDeflate are above 255, so
// a reader has to compare the tag's full 16-bit value.
constexpr int32_t None = 1, CCITT1D = 2, Group3 = 3, Group4 = 4, LZW = 5, OldJPEG = 6, JPEG = 7,
                  Deflate = 8, PackBits = 32773, AdobeDeflate = 32946;
}  // namespace tiffcompression

// Values of the photometric interpretation tag.
namespace tiffphotometric {
// Raw values of the photometric tag; 7 has no name here. Values 0 to 6 line up with the
// TIOTIFFPhotometInterpret ordinals, but CIELab is 8 while ioTIFF_CIELAB has ordinal 7.
// WhiteIsZero reverses the grey scale of BlackIsZero, and Palette images take their colours from
// the ColorMap tag.
constexpr int32_t WhiteIsZero = 0, BlackIsZero = 1, RGB = 2, Palette = 3, TransparencyMask = 4,
                  CMYK = 5, YCbCr = 6, CIELab = 8;
}  // namespace tiffphotometric

// Values of the predictor tag.
namespace tiffpredictor {
// With Horizontal, each sample in a row is stored as its difference from the same sample of the
// pixel to its left, so decoding sums along the row: stored 10, 2, 3 gives 10, 12, 15.
constexpr int32_t None = 1, Horizontal = 2;
}  // namespace tiffpredictor

// Values of the planar configuration tag.
namespace tiffplanar {
// Contiguous keeps all samples of a pixel together, as RGBRGB. Separate keeps each sample in its
// own plane with its own strips or tiles: all R, then all G, then all B. TIFF_PlanarConf defaults
// to 1, which is Contiguous.
constexpr int32_t Contiguous = 1, Separate = 2;
}  // namespace tiffplanar

// Values of the sample format tag.
namespace tiffsampleformat {
// These are unsigned integer, two's-complement signed integer and IEEE floating point. Together
// with BitsPerSample they decide how a sample's bytes are read; for example, Float with 32 bits
// per sample is a single-precision value.
constexpr int32_t Unsigned = 1, Signed = 2, Float = 3;
}  // namespace tiffsampleformat
