// The platform bitmap: a device-independent section of our own (a memory DIB) with a row
// table, in 1, 8, 24 or 32 bits per pixel. Rows are 32-bit aligned and stored top-down in
// one block, so the windowing layer can blit or draw on them without copying.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TCanvas;

enum TPlatformPixelFormat { pfDevice, pf1bit, pf8bit, pf24bit, pf32bit };

#pragma pack(push, 1)
struct TRGBQuad {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
#pragma pack(pop)

class TPlatformBitmap {
 public:
  TPlatformBitmap();
  ~TPlatformBitmap();
  TPlatformBitmap(const TPlatformBitmap&) = delete;
  TPlatformBitmap& operator=(const TPlatformBitmap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // pfDevice is the screen's format: 24 bits here.
  TPlatformPixelFormat PixelFormat() const { return format_; }
  int BitsPerPixel() const;
  // Changing the format reallocates; pixel contents are converted only between 24 and 32
  // bits (other changes leave them undefined, as a fresh section would).
  void SetPixelFormat(TPlatformPixelFormat format);

  // Resizes keeping the top-left content; new pixels are black. Throws std::bad_alloc
  // when memory cannot be had; the bitmap is then unchanged.
  void SetSize(int32_t width, int32_t height);
  void SetWidth(int32_t width) { SetSize(width, height_); }
  void SetHeight(int32_t height) { SetSize(width_, height); }
  // Takes `bits` as the rows of a bitmap of this size and format (top-down, 32-bit aligned
  // rows): a page-aligned anonymous mapping of `mappedBytes`, which this bitmap unmaps when
  // it lets go of it. The old rows are freed; the colour table is reset as a new format's.
  void AdoptMappedBits(int32_t width, int32_t height, TPlatformPixelFormat format, uint8_t* bits,
                       size_t mappedBytes);

  // Bytes of one row (32-bit aligned).
  int64_t RowLen() const { return rowLen_; }
  // Address of row `row`, row 0 at the top. Not bounds-checked.
  uint8_t* ScanLine(int32_t row) { return bits_ + row * rowLen_; }
  const uint8_t* ScanLine(int32_t row) const { return bits_ + row * rowLen_; }
  uint8_t* Bits() { return bits_; }

  // Colour table of 1- and 8-bit bitmaps (2 and 256 entries).
  int ColorTableSize() const { return static_cast<int>(colorTable_.size()); }
  const TRGBQuad* ColorTable() const { return colorTable_.data(); }
  void SetColorTable(const TRGBQuad* entries, int count);
  void SetColorTableEntry(int index, TRGBQuad entry);

  // Incremented whenever size, format or storage address changes, so holders of row
  // tables or canvases know when to rebuild them.
  uint64_t Generation() const { return generation_; }

  // The drawing surface, created on first use by the windowing layer's factory (none when
  // no windowing layer is linked); dropped whenever the storage changes.
  TCanvas* Canvas();
  void DropCanvas();
  using CanvasFactory = std::unique_ptr<TCanvas> (*)(TPlatformBitmap& bitmap);
  static void SetCanvasFactory(CanvasFactory factory);

 private:
  void Reallocate(int32_t width, int32_t height, TPlatformPixelFormat format, bool keepContent);
  // Frees the rows, however they were had.
  void FreeBits();
  // Takes the new rows' size and format; a new format gets its default colour table.
  void TakeShape(int32_t width, int32_t height, TPlatformPixelFormat format, int64_t rowLen);

  int32_t width_ = 0, height_ = 0;
  TPlatformPixelFormat format_ = pfDevice;
  int64_t rowLen_ = 0;
  uint8_t* bits_ = nullptr;
  size_t mappedBytes_ = 0;  // rows adopted from a mapping (0: from the heap)
  std::vector<TRGBQuad> colorTable_;
  uint64_t generation_ = 0;
  std::unique_ptr<TCanvas> canvas_;
};
