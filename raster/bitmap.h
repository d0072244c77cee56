// TQVBitmap: the one pixel container. Every reader fills one, every layer owns one, the view
// paints from them and the geometric operations read and write them.
//
// Row 0 is always the top row as displayed, column 0 the left column. Callers reach pixels
// only through Scanline(row), which hides where (memory block, fragments, temporary file,
// platform bitmap) and in which order the rows are really stored.
//
// Properties follow one pattern: `Width()` reads, `SetWidth(v)` writes; indexed properties
// take their indices first (`Pixels(x, y)`, `SetPixels(x, y, rgb)`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/qvtypes.h"

class TStream;
class TCanvas;
class TPlatformBitmap;
class TIOParams;
class TQVMask;
class TQVBitmap;
class TQVFileBuffer;
struct TQVRawHead;

// ---------------------------------------------------------------------------
// Pixel formats (ordinals stored in files).
enum TQVPixelFormat : uint8_t {
  qvnull, qv1g, qv8p, qv8g, qv16g, qv24RGB, qv32f, qvCMYK, qv48RGB, qvCIELab, qv32RGB
};
inline constexpr int QV_PIXEL_FORMAT_COUNT = 11;

// Names as written by tools and messages ("qv24RGB").
const char* QVPixelFormatName(TQVPixelFormat format);

// Bits per pixel and channels per pixel (the ordinal is masked with 127).
int32_t QVPixelFormat2BitCount(TQVPixelFormat format);
int32_t QVPixelFormat2ChannelCount(TQVPixelFormat format);

// Bytes of one stored row: alignment 32 gives ((w*bpp+31)>>5)*4, otherwise
// ((w*bpp+alignment-1) div alignment)*(alignment div 8). 32-bit product, 64-bit result.
int64_t QVBitmapRowLen(int32_t width, int32_t bitsPerPixel, int32_t alignment);

enum TQVLocation { qvMemory, qvFile, qvTBitmap };
enum TQVBitmapOrigin { qvboBOTTOMLEFT, qvboTOPLEFT };
enum TQVMemoryAllocator { qvmaVCL, qvmaSystem, qvmaAuto };
enum TQVDataAccessItem { qvdRead, qvdWrite };
using TQVDataAccess = TSet<TQVDataAccessItem>;
enum TQVDitherMethod { qvOrdered, qvThreshold, qvDithering };
enum TQVHAlign { qvhLeft, qvhCenter, qvhRight };
enum TQVVAlign { qvvTop, qvvCenter, qvvBottom };
using TQVPixelFormatSet = TSet<TQVPixelFormat>;

// ---------------------------------------------------------------------------
// Colour helpers.
TRGB TColor2TRGB(TColor color);          // system colours resolved first
TColor TRGB2TColor(const TRGB& rgb);
TCMYK QVRGB2CMYK(const TRGB& rgb);
TRGB QVCMYK2RGB(const TCMYK& cmyk);
TCIELab QVRGB2CIELAB(const TRGB& rgb);
TRGB QVCIELAB2RGB(const TCIELab& lab);

// ---------------------------------------------------------------------------
// A colour profile carried along with an image (raw ICC bytes); not applied on the
// viewer's roads.
class TQVColorProfile {
 public:
  bool IsValid() const { return !data_.empty(); }
  const std::vector<uint8_t>& Data() const { return data_; }
  void Assign(const TQVColorProfile& other) { data_ = other.data_; srgb_ = other.srgb_; }
  void LoadFromBuffer(const void* data, size_t size);
  void SetSRGB() { data_.clear(); srgb_ = true; }
  bool IsSRGB() const { return srgb_; }
  void Clear() { data_.clear(); srgb_ = false; }

 private:
  std::vector<uint8_t> data_;
  bool srgb_ = false;
};

// ---------------------------------------------------------------------------
// Supplies rows of a virtual bitmap on demand.
class TQVVirtualBitmapProvider {
 public:
  virtual ~TQVVirtualBitmapProvider() = default;
  // Returns the address of `row`; valid until the next request.
  virtual void* GetRow(int32_t row) = 0;
};

// Called once per pixel of a virtual bitmap's row; `pixel` points into the row buffer.
using TQVRenderVirtualPixelEvent = std::function<void(TObject* sender, int32_t x, int32_t y, void* pixel)>;

// ---------------------------------------------------------------------------
// The base declares the operations every bitmap-like class provides.
class TQVBaseBitmap : public TObject {
 public:
  TQVDataAccess Access = {qvdRead, qvdWrite};

  virtual void* GetScanLine(int32_t row) = 0;
  virtual int32_t GetBitCount() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual void SetHeight(int32_t value) = 0;
  virtual TQVPixelFormat GetPixelFormat() = 0;
  virtual int64_t GetRowLen() = 0;
  virtual TRGB* GetPaletteBuffer() = 0;
  virtual TRGB GetPalette(int32_t index) = 0;
  virtual void SetPalette(int32_t index, const TRGB& value) = 0;
  virtual int32_t GetPaletteLen() = 0;
  virtual int32_t GetPaletteUsed() = 0;
  virtual void SetPaletteUsed(int32_t value) = 0;
  virtual bool Allocate(int32_t width, int32_t height, TQVPixelFormat format) = 0;
  virtual void Assign(TQVBaseBitmap* source) = 0;
  virtual void AssignImage(TQVBaseBitmap* source) = 0;
  virtual void CopyPaletteTo(TQVBaseBitmap* dest) = 0;
};

// ---------------------------------------------------------------------------
class TQVBitmap : public TQVBaseBitmap {
 public:
  // Empty bitmap: qvnull, 0 x 0, Location qvFile (resolved by the first allocation).
  TQVBitmap();
  TQVBitmap(int32_t width, int32_t height, TQVPixelFormat format);
  explicit TQVBitmap(TQVBitmap* source);                  // Assign(source)
  TQVBitmap(TQVBitmap* source, const TRect& rect);        // the rectangle (inclusive) and its alpha
  ~TQVBitmap() override;
  TQVBitmap(const TQVBitmap&) = delete;
  TQVBitmap& operator=(const TQVBitmap&) = delete;

  // --- base operations
  void* GetScanLine(int32_t row) override;
  int32_t GetBitCount() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  TQVPixelFormat GetPixelFormat() override;
  int64_t GetRowLen() override;
  TRGB* GetPaletteBuffer() override;
  TRGB GetPalette(int32_t index) override;
  void SetPalette(int32_t index, const TRGB& value) override;
  int32_t GetPaletteLen() override;
  int32_t GetPaletteUsed() override;
  void SetPaletteUsed(int32_t value) override;
  bool Allocate(int32_t width, int32_t height, TQVPixelFormat format) override;
  void Assign(TQVBaseBitmap* source) override;
  void AssignImage(TQVBaseBitmap* source) override;
  void CopyPaletteTo(TQVBaseBitmap* dest) override;
  virtual bool GetIsVirtual();
  // Address of pixel col of row (virtual bitmaps render only col..col+width-1).
  virtual void* GetSegment(int32_t row, int32_t col, int32_t width);
  // Many pixels of a bitmap with OnRenderVirtualPixel at once: out[k] + i * (BitCount div 8)
  // receives pixel (xs[i], ys[k]), the bytes the callback would give, for i < count and
  // k < rows. Lets the renderer ask a whole band of rows in an order that suits the bitmap.
  // False (nothing written) when the bitmap has no better way than the callback.
  virtual bool RenderVirtualPixels(const int32_t* xs, int32_t count, const int32_t* ys,
                                   int32_t rows, uint8_t* const* out);
  // Several threads may read the pixels at once: through Scanline for rows that stay where
  // they are in memory (not a file's working row); a virtual bitmap answers for itself (for
  // pixels asked in bulk or one by one: rows asked by GetSegment share one buffer), false
  // unless it says so.
  virtual bool GetConcurrentReads();

  // --- property-style accessors
  int32_t Width() { return GetWidth(); }
  int32_t Height() { return GetHeight(); }
  TQVPixelFormat PixelFormat() { return GetPixelFormat(); }
  void SetPixelFormat(TQVPixelFormat format);
  int32_t BitCount() { return GetBitCount(); }
  int32_t ChannelCount();
  int64_t RowLen() { return GetRowLen(); }
  void* Scanline(int32_t row) { return GetScanLine(row); }
  bool IsVirtual() { return GetIsVirtual(); }
  bool IsEmpty();

  int32_t BitAlignment() const { return fBitAlignment; }
  void SetBitAlignment(int32_t value);
  TQVLocation Location() const { return fLocation; }
  void SetLocation(TQVLocation value);
  TQVBitmapOrigin Origin() const { return fOrigin; }
  void SetOrigin(TQVBitmapOrigin value);
  TQVMemoryAllocator MemoryAllocator() const { return fMemoryAllocator; }
  void SetMemoryAllocator(TQVMemoryAllocator value) { fMemoryAllocator = value; }
  int64_t MinFileSize() const { return fMinFileSize; }
  void SetMinFileSize(int64_t value) { fMinFileSize = value; }
  bool FullReallocate() const { return fFullReallocate; }
  void SetFullReallocate(bool value) { fFullReallocate = value; }
  bool IsAlpha() const { return fIsAlpha; }
  void SetIsAlpha(bool value) { fIsAlpha = value; }
  bool Full() const { return fFull; }
  void SetFull(bool value) { fFull = value; }
  bool EncapsulatedFromTBitmap() const { return fEncapsulatedFromTBitmap; }
  bool EncapsulatedFromMemory() const { return fEncapsulatedFromMemory; }

  // --- palette (qv8p)
  int32_t PaletteLength() { return GetPaletteLen(); }
  int32_t PaletteUsed() { return GetPaletteUsed(); }
  TRGB Palette(int32_t index) { return GetPalette(index); }

  // --- alpha channel
  // Creates an opaque channel (255) on demand.
  TQVBitmap* AlphaChannel();
  // Never creates one; nullptr when there is none.
  TQVBitmap* AlphaChannelOpt() const { return fAlphaChannel.get(); }
  bool HasAlphaChannel() const { return fAlphaChannel != nullptr; }
  void RemoveAlphaChannel(bool merge = false, TColor backgroundColor = clWhite);
  void ReplaceAlphaChannel(TQVBitmap* alpha);  // takes ownership
  TQVBitmap* DetachAlphaChannel();              // caller takes ownership
  void SyncFull();
  void FeatherAlphaEdges(int32_t depth);
  void CopyFromTQVMask(TQVMask* mask);

  // --- pixel access (no bounds checks)
  TRGB Pixels(int32_t x, int32_t y);
  void SetPixels(int32_t x, int32_t y, const TRGB& value);
  uint8_t Alpha(int32_t x, int32_t y);
  void SetAlpha(int32_t x, int32_t y, uint8_t value);
  bool Pixels_qv1g(int32_t x, int32_t y);
  void SetPixels_qv1g(int32_t x, int32_t y, bool value);
  uint8_t Pixels_qv8(int32_t x, int32_t y);
  void SetPixels_qv8(int32_t x, int32_t y, uint8_t value);
  uint16_t Pixels_qv16g(int32_t x, int32_t y);
  void SetPixels_qv16g(int32_t x, int32_t y, uint16_t value);
  TRGB Pixels_qv24RGB(int32_t x, int32_t y);
  void SetPixels_qv24RGB(int32_t x, int32_t y, const TRGB& value);
  TRGBA Pixels_qv32RGB(int32_t x, int32_t y);
  void SetPixels_qv32RGB(int32_t x, int32_t y, const TRGBA& value);
  float Pixels_qv32f(int32_t x, int32_t y);
  void SetPixels_qv32f(int32_t x, int32_t y, float value);
  TCMYK Pixels_qvCMYK(int32_t x, int32_t y);
  void SetPixels_qvCMYK(int32_t x, int32_t y, const TCMYK& value);
  TCIELab Pixels_qvCIELab(int32_t x, int32_t y);
  void SetPixels_qvCIELab(int32_t x, int32_t y, const TCIELab& value);
  TRGB48 Pixels_qv48RGB(int32_t x, int32_t y);
  void SetPixels_qv48RGB(int32_t x, int32_t y, const TRGB48& value);
  TRGB* PPixels_qv24RGB(int32_t x, int32_t y);
  TRGBA* PPixels_qv32RGB(int32_t x, int32_t y);
  TRGB48* PPixels_qv48RGB(int32_t x, int32_t y);

  // --- geometry of the canvas
  void Resize(int32_t newWidth, int32_t newHeight, double backgroundValue, int32_t alphaValue,
              TQVHAlign horizAlign, TQVVAlign vertAlign);
  void MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY,
                  double backgroundValue, bool fillSource);
  void FreeImage(bool freeAlpha);
  void Clear();
  bool CheckFormat(TQVPixelFormatSet allowedFormats, bool autoConvert);

  // --- copying
  void CopyRectTo(TQVBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                  int32_t width, int32_t height);
  void MergeAlphaRectTo(TQVBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height);
  void SwitchTo(TQVBitmap* target);
  void SaveState();
  void RestoreState();

  // --- filling
  void Fill(double value);
  void Fill(const TRGBA& value);
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value);

  // --- pixel format conversion (convert.cpp)
  void ConvertToPixelFormat(TQVPixelFormat format);
  void CopyAndConvertFormat(TQVBitmap* source);

  // --- storage and the platform bitmap (storage*.cpp)
  TPlatformBitmap* VclBitmap();
  TCanvas* Canvas();
  void EncapsulateTBitmap(TPlatformBitmap* bitmap, bool freeImage);
  void CopyFromTBitmap(TPlatformBitmap* bitmap);
  void CopyToTBitmap(TPlatformBitmap* bitmap);
  void AdjustCanvasOrientation();

  // --- raw stream form ("TQVBITMAPRAW"); exactly one of buffer and stream is given.
  // The buffer variant advances *buffer past what it wrote or read.
  void SaveRAWToBufferOrStream(uint8_t** buffer, TStream* stream, bool streamHasSize);
  bool LoadRAWFromBufferOrStream(const uint8_t** buffer, TStream* stream);
  // Loading from a buffer whose size is known: never reads past bufferSize bytes.
  bool LoadRAWFromBuffer(const uint8_t* buffer, int64_t bufferSize, int64_t* consumed = nullptr);
  int64_t CalcRAWSize();
  // Loads a raw record that one call writes whole (a whole-buffer inflater) with its rows
  // straight into this bitmap's storage. `head` is the record's head, read beforehand;
  // `write` gets room laid out so that the rows it writes are the storage's rows, and returns
  // the bytes it wrote (-1: it failed). Unsuitable: nothing was called, because the storage
  // this bitmap would take cannot be laid out so (a file, a format the platform bitmap
  // converts, more memory than the machine has); Failed: the record was damaged. Either way
  // the bitmap is unchanged.
  enum class TRawInPlace { Loaded, Unsuitable, Failed };
  using TQVRecordWriter = std::function<int64_t(uint8_t* room, size_t roomSize)>;
  TRawInPlace LoadRAWInPlace(const TQVRawHead& head, const TQVRecordWriter& write);

  // --- scaled rendering into a qv24RGB destination (render/)
  void RenderToTQVBitmap(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                         std::vector<int32_t>* XLUT, std::vector<int32_t>* YLUT,
                         const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                         int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                         bool EnableAlpha, bool SolidBackground, int32_t Transparency,
                         TResampleFilter Filter, bool FreeTables,
                         TQVRenderOperation RenderOperation, double Opacity);
  void RenderToTQVBitmapEx(TQVBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst,
                           int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                           bool EnableAlpha, int32_t Transparency, TResampleFilter Filter,
                           TQVRenderOperation RenderOperation, double Opacity);
  void DrawToTQVBitmap(TQVBitmap* Dest, int32_t x, int32_t y);
  void DrawToTQVBitmap(TQVBitmap* Dest, int32_t x, int32_t y, const TRect& SrcRect);
  void DrawToTQVBitmap(TQVBitmap* Dest, const TRect& DestRect, const TRect& SrcRect,
                       TResampleFilter Filter);
  void RenderToTBitmap(TPlatformBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                       std::vector<int32_t>* XLUT, std::vector<int32_t>* YLUT,
                       const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                       int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                       bool EnableAlpha, bool SolidBackground, int32_t Transparency,
                       TResampleFilter Filter, bool FreeTables,
                       TQVRenderOperation RenderOperation, double Opacity);
  void StretchRectTo(TQVBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                     int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                     TResampleFilter Filter, int32_t Transparency, double Opacity);
  void RenderToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t dxDst,
                      int32_t dyDst, TResampleFilter Filter, double Gamma);
  void DrawToCanvas(TCanvas* DestCanvas, int32_t x, int32_t y);

  // --- resampling (geometry/resample*.cpp)
  // Nothing for an empty bitmap or an unchanged size; sizes adjusted as
  // _QVAdjustResampleDimensions does.
  void Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter,
                bool maintainAspectRatio = false);
  // Scales both sides by scaleBy (rounded); nothing when scaleBy is 0.
  void Resample(double scaleBy, TResampleFilter filter);

  // --- free rotation (geometry/rotate_dispatch.cpp)
  // Rotates in place by Angle degrees (counter-clockwise on screen), the alpha channel
  // alongside with 0 where the image does not cover the enlarged canvas. False, with the
  // bitmap unchanged, for an empty bitmap, an angle that is not finite or a canvas that
  // cannot be allocated.
  bool RotateEx(double Angle, TQVAntialiasMode AntialiasMode, TColor BackgroundColor,
                TProgressEvent OnProgress = {}, TObject* Sender = nullptr);
  bool Rotate(double Angle, TQVAntialiasMode AntialiasMode = qvrFast,
              TColor BackgroundColor = clBlack);
  // qvrNone when AntiAlias is false.
  bool Rotate(double Angle, bool AntiAlias, TQVAntialiasMode AntialiasMode,
              TColor BackgroundColor = clBlack);

  // --- display adjustments (carried by copies and the raw form; applied by the renderer)
  double BlackValue = 0;
  double WhiteValue = 0;
  int32_t ChannelOffset[4] = {0, 0, 0, 0};
  bool EnableChannelOffset = false;
  int32_t Contrast = 0;
  TQVDitherMethod DefaultDitherMethod = qvThreshold;
  TQVMask* AdjustmentsMask = nullptr;  // not owned
  void CopyAdjustmentsFrom(const TQVBitmap& source);

  // --- colour profiles
  TQVColorProfile ColorProfile;      // the image's own (empty)
  TQVColorProfile DisplayProfile;    // the rendering profile (sRGB)

  // --- virtual pixels
  TQVRenderVirtualPixelEvent OnRenderVirtualPixel;
  TQVVirtualBitmapProvider* VirtualBitmapProvider() const { return fVirtualBitmapProvider.get(); }
  void SetVirtualBitmapProvider(TQVVirtualBitmapProvider* provider);  // takes ownership

  // --- notification
  void Changed();
  bool Modified() const { return fModified; }
  void SetModified(bool value);
  TNotifyEvent OnChanged;

  // --- optional parameters record (io/bitmap_params.cpp)
  bool ParamsEnabled() const { return fParams != nullptr; }
  void SetParamsEnabled(bool value);
  TIOParams* Params() const { return fParams.get(); }

  TObject* Owner = nullptr;

 protected:
  // Storage internals are the storage code's; derived virtual bitmaps use the fields of
  // size and format directly.
  int32_t fWidth = 0, fHeight = 0;
  TQVPixelFormat fPixelFormat = qvnull;
  int32_t fBitCount = 0, fChannelCount = 0;
  int64_t fRowLen = 0;
  TQVLocation fLocation = qvFile;
  TQVBitmapOrigin fOrigin = qvboBOTTOMLEFT;
  int32_t fBitAlignment = 32;
  bool fIsAlpha = false;
  bool fFull = false;
  bool fModified = false;
  bool fFullReallocate = true;
  bool fEncapsulatedFromTBitmap = false;
  bool fEncapsulatedFromMemory = false;
  TQVMemoryAllocator fMemoryAllocator = qvmaAuto;
  int64_t fMinFileSize = 0;

  std::vector<TRGB> fPalette;
  int32_t fPaletteUsed = 256;
  std::unique_ptr<TQVBitmap> fAlphaChannel;

  // One block (bottom-up) or fragments (top-down).
  uint8_t* fMemory = nullptr;          // aligned row storage
  void* fMemoryAllocated = nullptr;    // what was allocated
  bool fMemoryFromSystem = false;
  std::vector<uint8_t*> fFragments;
  int32_t fRowsPerFragment = 0;
  // Deleted out of line, so users of this header need not see the file buffer's type.
  struct TQVFileBufferDeleter {
    void operator()(TQVFileBuffer* buffer) const;
  };
  std::unique_ptr<TQVFileBuffer, TQVFileBufferDeleter> fFileBuffer;
  TPlatformBitmap* fVclBitmap = nullptr;
  bool fOwnsVclBitmap = false;
  std::vector<uint8_t*> fVclRows;
  uint64_t fVclGeneration = 0;

  std::unique_ptr<TQVVirtualBitmapProvider> fVirtualBitmapProvider;
  std::vector<uint8_t> fRowBuffer;     // virtual-pixel row
  std::vector<std::unique_ptr<TQVBitmap>> fSavedStates;
  std::shared_ptr<TIOParams> fParams;

  size_t fMemoryAllocatedSize = 0;     // bytes of the one block (system blocks are unmapped)

 public:
  // Copies a parameters record onto another; set by the I/O subsystem, which owns the type.
  // Assign uses it when both bitmaps carry a record.
  static inline void (*ParamsAssigner)(TIOParams* dest, const TIOParams* source) = nullptr;

 private:
  // Storage (storage_*.cpp).
  bool AllocateStorage();
  void ReleaseStorage();
  bool AllocateOneBlock(int64_t size);
  bool AllocateFragments(int64_t size);
  bool AllocateFile(int64_t size);
  bool AllocatePlatformBitmap(int64_t size);
  uint8_t* ScanLineElsewhere(int32_t row);
  uint8_t* VirtualScanLine(int32_t row);
  void SyncPlatformBitmap();
  void SyncPlatformBitmapSlow();
  void BuildPlatformRowTable();
  bool PlatformConvert(TQVPixelFormat format);
  bool ResizeStorage(int32_t width, int32_t height);
  // Writes every pixel from source (same size), converting between formats.
  void ConvertPixelsFrom(TQVBitmap* source);
  // Moves the pixel storage (size, format, palette, alpha, storage, origin, alignment,
  // location) to target, whose image is freed; callbacks and adjustments stay here.
  void MoveStorageTo(TQVBitmap* target);
  // Copies every row of source (same size), the shorter of the two row lengths.
  void CopyRowsFrom(TQVBitmap* source);
  // Writes back the working row of a file-backed bitmap and forgets it.
  void FlushFileRow();
  bool LoadRAWFromStreamChecked(TStream& stream);
  // Puts a raw record read into `loaded` (every row, palette and alpha channel there) in
  // place of this image, with the head's adjustments.
  bool TakeLoadedRaw(TQVBitmap& loaded, const TQVRawHead& h, bool platform);
  // Writes one encoded pixel (pixelBytes bytes, or the bit when pixelBytes is 0) to the
  // inclusive rectangle, already clipped.
  void FillRectRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* pixel,
                    int32_t pixelBytes, bool bit);
};

// ---------------------------------------------------------------------------
// The selection and adjustment mask: 1 or 8 bits per pixel, rows stored bottom-up, with
// the bounding box of set pixels (X1 = Y1 = 2147483647, X2 = Y2 = 0 when empty).
class TQVMask : public TObject {
 public:
  TQVMask() = default;

  void AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel);
  void FreeBits();
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  int32_t Bitsperpixel() const { return fBitsperpixel; }
  int64_t Rowlen() const { return fRowlen; }
  bool Full() const { return fFull; }
  void SetFull(bool value) { fFull = value; }

  void SetPixel(int32_t x, int32_t y, uint8_t alpha);
  uint8_t GetPixel(int32_t x, int32_t y);
  void Fill(uint8_t alpha);
  void Empty();
  bool IsEmpty() const { return X1 == 2147483647; }
  uint8_t* GetScanLine(int32_t row);
  void SyncRect();
  void SyncFull();

  int32_t X1 = 2147483647, Y1 = 2147483647, X2 = 0, Y2 = 0;

 private:
  uint8_t* Bits();
  int32_t fWidth = 0, fHeight = 0, fBitsperpixel = 0;
  int64_t fRowlen = 0;
  bool fFull = false;
  std::vector<uint8_t> fBits;
};
