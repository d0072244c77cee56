// TIOParams: what a reader learned about a file (size, depth, resolution, palette and the
// fields of its format) and the options some readers consult. One record belongs to each
// I/O component; a TQVBitmap may carry its own (raster/bitmap.h, SetParamsEnabled).
//
// General fields with side effects are properties (ImageIndex(), SetImageIndex(v)); the
// rest are plain public fields. Each format has its group of fields named with the format
// as prefix (BMP_, JPEG_, PNG_, ...); a reader fills the fields of its own group.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "base/qvtypes.h"
#include "io/exif/exif_fields.h"
#include "io/file_types.h"
#include "io/tiff/tiff_lzw.h"
#include "raster/bitmap.h"
#include "raster/settings.h"

class TQuorvexIO;

// ---------------------------------------------------------------------------
// Format option types (ordinals matter: GetFileTypeStr and stored files use them).
enum TIOBMPVersion : int32_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
enum TIOBMPCompression : int32_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };

enum TIOJPEGColorspace : int32_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : int32_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGScale : int32_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };

enum TIOPNGFilter : int32_t {
  ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_UP, ioPNG_FILTER_AVG, ioPNG_FILTER_PAETH,
  ioPNG_FILTER_ALL
};

enum TIOGIFAction : int32_t { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };

enum TIOTIFFCompression : int32_t {
  ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW,
  ioTIFF_OLDJPEG, ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
enum TIOTIFFPhotometInterpret : int32_t {
  ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK,
  ioTIFF_CMYK, ioTIFF_YCBCR, ioTIFF_CIELAB
};
enum TIOByteOrder : int32_t { ioBigEndian, ioLittleEndian };

enum TIOPCXCompression : int32_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };

// Icon directories: up to 16 entries.
struct TIOICOSize {
  int32_t Width = 0, Height = 0;
  friend bool operator==(const TIOICOSize&, const TIOICOSize&) = default;
};
using TIOICOSizes = TIOICOSize[16];
using TIOICOBitCount = int32_t[16];

// A saved JPEG marker (COM or APPn).
struct TIOMarker {
  uint8_t Type = 0;
  std::vector<uint8_t> Data;
};

// ---------------------------------------------------------------------------
class TIOParams : public TIOEXIFFields {
 public:
  // attachedTo: the component that owns the record (none for a bitmap's own record).
  explicit TIOParams(TQuorvexIO* attachedTo = nullptr);
  TIOParams(const TIOParams&) = default;
  TIOParams& operator=(const TIOParams&) = default;

  TQuorvexIO* AttachedTo() const { return fAttachedTo; }
  // Every field of `other`; this record stays the one of its own component.
  void AssignKeepingOwner(const TIOParams& other);

  // Every field back to its default; Width and Height from the attached bitmap.
  void SetDefaultParams();
  // Clears the metadata of the last file (EXIF, comments, text chunks, profiles, ...);
  // options such as ImageIndex, BMP_HandleTransparency or JPEG_Scale survive it.
  void ResetInfo();

  // The text naming the format of the last file: "Windows Bitmap (BMP) ver.3".
  std::string GetFileTypeStr() const;

  // --- general fields
  std::string FileName;           // last file loaded; empty after a stream load
  TIOFileType FileType = ioUnknown;
  int32_t Width = 0, Height = 0;  // as stored in the file
  int32_t OriginalWidth = 0, OriginalHeight = 0;
  int32_t BitsPerSample = 8;
  int32_t SamplesPerPixel = 3;

  int32_t DpiX() const { return fDpiX; }
  int32_t DpiY() const { return fDpiY; }
  // Also set EXIF_XResolution (EXIF_YResolution) and tell an attached view.
  void SetDpiX(int32_t value);
  void SetDpiY(int32_t value);
  void SetDpi(int32_t value) { SetDpiX(value); SetDpiY(value); }

  int32_t ImageIndex() const { return fImageIndex; }
  // Also sets TIFF_, DCX_, GIF_, ICO_ and CUR_ImageIndex.
  void SetImageIndex(int32_t value);
  int32_t ImageCount() const { return fImageCount; }
  // Also sets TIFF_ImageCount, GIF_ImageCount, AVI_FrameCount and MEDIAFILE_FrameCount.
  void SetImageCount(int32_t value);

  // Palette of the file: ColorMapCount entries of blue, green, red.
  const TRGB* ColorMap() const { return fColorMap.empty() ? nullptr : fColorMap.data(); }
  TRGB* ColorMap() { return fColorMap.empty() ? nullptr : fColorMap.data(); }
  int32_t ColorMapCount() const { return static_cast<int32_t>(fColorMap.size()); }
  void SetColorMapCount(int32_t count);  // entries added are black
  void FreeColorMap() { fColorMap.clear(); }

  bool IsNativePixelFormat = false;
  bool GetThumbnail = false;
  bool IsResource = false;  // BMP, icon and cursor data without file header or directory
  bool EnableAdjustOrientation = false;
  std::map<std::string, std::string> Dict;  // free-form metadata
  TQVColorProfile InputICCProfile, OutputICCProfile, DefaultICCProfile;

  // --- metadata
  std::vector<std::vector<uint8_t>> IPTC_Info;
  std::string XMP_Info;
  std::vector<std::vector<uint8_t>> Annotations;

  // --- BMP
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  bool BMP_HandleTransparency = false;

  // --- JPEG
  TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
  int32_t JPEG_Quality = 80;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  int32_t JPEG_Scale_Used = 1;
  bool JPEG_Progressive = false;
  int32_t JPEG_Smooth = 0;
  bool JPEG_EnableAdjustOrientation = false;
  bool JPEG_GetExifThumbnail = false;
  int32_t JPEG_WarningTot = 0;
  int32_t JPEG_WarningCode = 0;
  std::vector<TIOMarker> JPEG_MarkerList;

  // --- PNG
  bool PNG_Interlaced = false;
  TRGB PNG_Background{0, 0, 0};
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int32_t PNG_Compression = 5;
  std::vector<std::string> PNG_TextKeys, PNG_TextValues;

  // --- GIF
  std::string GIF_Version = "GIF89a";
  int32_t GIF_ImageIndex = 0;
  int32_t GIF_ImageCount = 0;
  TIOGIFAction GIF_Action = ioGIF_DrawBackground;
  bool GIF_RAWLoad = false;
  int32_t GIF_XPos = 0, GIF_YPos = 0;
  int32_t GIF_DelayTime = 0;
  int32_t GIF_WinWidth = 0, GIF_WinHeight = 0;
  int32_t GIF_Ratio = 0;
  TRGB GIF_TranspColor{0, 0, 0};
  TRGB GIF_Background{0, 0, 0};
  bool GIF_FlagTranspColor = false;
  bool GIF_Interlaced = false;
  std::vector<std::string> GIF_Comments;
  // The LZW decoder of this record's GIF reads; none means the global default.
  TGIFLZWDecompFunc GIF_LZWDecompFunc = nullptr;

  // --- TIFF
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int32_t TIFF_PlanarConf = 1;
  int32_t TIFF_ImageIndex = 0;
  int32_t TIFF_ImageCount = 0;
  int32_t TIFF_SubIndex = -1;
  int32_t TIFF_GetTile = -1;
  int32_t TIFF_PageNumber = -1;
  int32_t TIFF_PageCount = -1;
  int32_t TIFF_Orientation = 1;
  int32_t TIFF_FillOrder = 1;
  TIOByteOrder TIFF_ByteOrder = ioLittleEndian;
  int32_t TIFF_JPEGQuality = 80;
  TIOJPEGColorspace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  int32_t TIFF_ZIPCompression = 1;
  // The LZW decoder of this record's reads; the global default when the record is made.
  TTIFFLZWDecompFunc TIFF_LZWDecompFunc = DefTIFF_LZWDECOMPFUNC;
  bool TIFF_BigTIFF = false;
  bool TIFF_EnableAdjustOrientation = false;
  int32_t TIFF_NewSubfileType = 0;
  int32_t TIFF_XPos = 0, TIFF_YPos = 0;
  std::string TIFF_DocumentName, TIFF_ImageDescription, TIFF_PageName;
  std::vector<uint8_t> TIFF_PhotoshopImageResources, TIFF_PhotoshopImageSourceData;

  // --- PCX and DCX
  int32_t PCX_Version = 5;
  TIOPCXCompression PCX_Compression = ioPCX_RLE;
  int32_t DCX_ImageIndex = 0;

  // --- TGA
  bool TGA_Compressed = true;
  double TGA_AspectRatio = 1;
  double TGA_Gamma = 2.2;
  double TGA_Date = 0;  // days since 1899-12-30; SetDefaultParams puts today's date
  TRGB TGA_Background{0, 0, 0};
  bool TGA_GrayLevel = false;
  int32_t TGA_XPos = 0, TGA_YPos = 0;
  std::string TGA_Descriptor, TGA_Author, TGA_ImageName;

  // --- portable maps
  std::vector<std::string> PXM_Comments;

  // --- icons and cursors
  int32_t ICO_ImageIndex = 0;
  TRGB ICO_Background{255, 255, 255};
  TIOICOSizes ICO_Sizes{};
  TIOICOBitCount ICO_BitCount{};
  int32_t CUR_ImageIndex = 0;
  TRGB CUR_Background{255, 255, 255};
  int32_t CUR_XHotSpot = 0, CUR_YHotSpot = 0;

  // --- video frame counts (no reader in this system)
  int32_t AVI_FrameCount = 0;
  int32_t MEDIAFILE_FrameCount = 0;

 private:
  // Every field at its plain default, without reading settings or the attachment.
  TIOParams(TQuorvexIO* attachedTo, int);

  TQuorvexIO* fAttachedTo = nullptr;
  int32_t fDpiX = 300, fDpiY = 300;
  int32_t fImageIndex = 0;
  int32_t fImageCount = 0;
  std::vector<TRGB> fColorMap;
};

// Today's date as days since 1899-12-30 (the date form of TGA_Date).
double QVTodayAsDate();
