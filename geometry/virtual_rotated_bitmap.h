// A bitmap that shows another one rotated, without computing the rotated copy: each row
// (or segment of a row) is rendered on request from per-column and per-row tables, two
// lookups per pixel. The view draws rotated layers through it while the user drags.
//
// Size and rounding are those of the nearest-pixel rotation (rotate_nearest.h), so for a
// qv24RGB source it shows exactly what QVGRotateTo produces, right angles included.
// Uncovered pixels show BackgroundRGB (qv24RGB) or BackgroundGray (an alpha source, shown
// as qv8g alpha). Rows are 8-bit aligned; each request overwrites the previous row.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_bitmap_rows.h"
#include "geometry/rotate_nearest.h"
#include "raster/bitmap.h"

class TQVVirtualRotatedBitmap : public TQVBitmap {
 public:
  // Shows `Source` turned by `Rotation` degrees on `Background` (a platform colour; its low
  // byte for alpha sources). The source must outlive this bitmap unless it is owned.
  TQVVirtualRotatedBitmap(TQVBitmap* Source, double Rotation, TColor Background,
                          bool FreeSourceOnDestroy);
  ~TQVVirtualRotatedBitmap() override;

  void* GetScanLine(int32_t row) override;
  void* GetSegment(int32_t row, int32_t col, int32_t width) override;
  bool GetIsVirtual() override { return true; }
  // Bands of rows tile by tile (the source's own bytes only; other formats answer false).
  bool RenderVirtualPixels(const int32_t* xs, int32_t count, const int32_t* ys, int32_t rows,
                           uint8_t* const* out) override;
  // Pixels of a source shown from its own bytes, asked in bulk or one by one, render into the
  // callers' buffers.
  bool GetConcurrentReads() override;

  TQVBitmap* Source = nullptr;
  int32_t SourceWidth = 0;
  int32_t SourceHeight = 0;
  TQVPixelFormat SourcePixelFormat = qvnull;
  bool FreeSourceOnDestroy = false;
  double Rotation = 0;
  Extended RotationRad = 0;
  TRGB BackgroundRGB{0, 0, 0};
  uint8_t BackgroundGray = 0;

  // Source column Arx1[x] - Ary1[y], row Arx2[x] + Ary2[y].
  const std::vector<int32_t>& Arx1() const { return fRotation.X1(); }
  const std::vector<int32_t>& Arx2() const { return fRotation.X2(); }
  const std::vector<int32_t>& Ary1() const { return fRotation.R1(); }
  const std::vector<int32_t>& Ary2() const { return fRotation.R2(); }

 private:
  // Pixel (x, y) into `out` (3 bytes, or 1 for an alpha bitmap).
  void RenderPixel(int32_t x, int32_t y, uint8_t* out);
  void RenderSegmentInto(int32_t row, int32_t col, int32_t width, uint8_t* out);

  TQVRowLoan fLoan;
  TQVNearestRotation fRotation;
  // The source's own bytes are shown (qv24RGB, or qv8g for alpha); others go through Pixels.
  bool fDirect = false;
  // An alpha source marked full (every byte 255) is shown from the coverage alone, without
  // reading it: 255 where the turned image lies, the background elsewhere.
  bool fCoverageOnly = false;
  bool fReady = false;
  std::vector<uint8_t> fRow;
};
