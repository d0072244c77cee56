/*
 * Converts between window client positions and bitmap pixels for a view zoomed per axis in
 * percent, and works out which bitmap span is painted at which size. SetZoomFactors caches zx, zy
 * (zoom / 100) and ix, iy (100 / zoom), which every later method reads, so it runs before
 * UpdateLimits, GetMaxViewXY or any conversion. CreateCoordConvLUT builds per-axis tables from
 * Paint and the zoom, rebuilding them only when those keys change and placing their windows on
 * every call. The four Scr2Bmp/Bmp2Scr conversions read a table window when the point falls inside
 * it and otherwise compute from the zoom factors, so they keep working with no tables.
 */
#include "view/core/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Tables longer than this are not built: the conversions fall back to their formulas rather
// than let an extreme zoom exhaust memory.
constexpr int64_t kMaxTableEntries = int64_t{1} << 25;

// One axis of CreateCoordConvLUT. zoom is ZoomX (or ZoomY), z and inv its cached factors.
bool BuildAxisTables(TQVCoordAxisTables& t, double zoom, double z, double inv, int32_t zoomedSize,
                     int32_t dstSize, int32_t maxLayerSize) {
  // Example: a 100-pixel bitmap at zoom 200 (zoomedSize 200, inv 0.5) painted 50 wide gives sx
  // 251, bxExt 125.5 and bx 126, so the tables get 252 and 127 entries. The negated comparison
  // also refuses a NaN bxExt.
  const int64_t sx = int64_t{zoomedSize} + dstSize + 1;
  const Extended bxExt = static_cast<Extended>(sx) * inv;
  if (sx <= 0 || sx > kMaxTableEntries || !(bxExt < static_cast<Extended>(kMaxTableEntries)))
    return false;
  const int64_t bx = Trunc(bxExt) + 1;
  try {
    t.ScrToBmp.assign(static_cast<size_t>(sx + 1), 0);
    t.BmpToScr.assign(static_cast<size_t>(bx + 1), 0);
  } catch (const std::bad_alloc&) {
    t.Clear();
    return false;
  }
  const int32_t lastColumn = std::max(maxLayerSize - 1, 0);
  int32_t* scrToBmp = t.ScrToBmp.data();
  int32_t* bmpToScr = t.BmpToScr.data();
  const int64_t scrLen = static_cast<int64_t>(t.ScrToBmp.size());
  const int64_t bmpLen = static_cast<int64_t>(t.BmpToScr.size());
  // At zoom 200, screen columns 7 and 6 both truncate to bitmap column 3; 6 is written last, so
  // bmpToScr[3] is 6.
  if (zoom > 100) {
    // Running downward leaves bmpToScr[b] at the first screen column of bitmap column b.
    for (int64_t s = sx - 1; s >= 0; --s) {
      const int64_t b = Trunc(static_cast<Extended>(s) * inv);
      if (b < bmpLen) bmpToScr[b] = static_cast<int32_t>(s);
      scrToBmp[s] = static_cast<int32_t>(std::min<int64_t>(b, lastColumn));
    }
  } else {
    // Running downward leaves scrToBmp[s] at the first bitmap column drawn at s.
    for (int64_t b = bx - 1; b >= 0; --b) {
      // At zoom 50 (z 0.5), bitmap columns 7 and 6 both land on screen column 3; 6 is written
      // last, so scrToBmp[3] is 6.
      const int64_t s = Trunc(static_cast<Extended>(b) * z);
      bmpToScr[b] = static_cast<int32_t>(s);
      if (s < scrLen) scrToBmp[s] = static_cast<int32_t>(std::min<int64_t>(b, lastColumn));
    }
  }
  // The bitmap window covers the painted width in bitmap columns, e.g. 50 * 2 = 100 at zoom 50.
  t.ScrToBmpWindowLength = dstSize;
  t.BmpToScrWindowLength = TruncInt32(static_cast<Extended>(dstSize) * inv);
  return true;
}

// Snaps a view position to the first screen column of its bitmap column, so painting starts on a
// whole bitmap pixel: at zoom 200, 7 becomes 6. Negative gives 0; a position past the zoomed size,
// beyond the table or with no tables is returned unchanged.
int32_t Quantize(const TQVCoordAxisTables& t, int32_t v, int32_t zoomedSize) {
  if (v < 0) return 0;
  if (v < zoomedSize && !t.Empty() && v < static_cast<int64_t>(t.ScrToBmp.size())) {
    const int32_t b = t.ScrToBmp[v];
    if (b >= 0 && b < static_cast<int64_t>(t.BmpToScr.size())) return t.BmpToScr[b];
  }
  return v;
}

// The screen window starts at the quantized view itself. The bitmap window starts at the view's
// bitmap column minus src, so when they agree it starts at 0 and BmpToScr is read by a column's
// distance from src.
void PlaceWindow(TQVCoordAxisTables& t, int32_t quantizedView, int32_t src) {
  if (t.ScrToBmpWindowLength <= 0) return;
  t.ScrToBmpWindowStart = quantizedView;
  int32_t first = 0;
  if (quantizedView >= 0 && quantizedView < static_cast<int64_t>(t.ScrToBmp.size()))
    first = t.ScrToBmp[quantizedView];
  t.BmpToScrWindowStart = std::max(0, first - src);
}

// Screen-to-bitmap window entry, or false when the offset lies outside it.
bool ScrWindowLookup(const TQVCoordAxisTables& t, int32_t offset, int32_t& result) {
  if (offset < 0 || offset >= t.ScrToBmpWindowLength) return false;
  const int64_t i = int64_t{t.ScrToBmpWindowStart} + offset;
  // A window reaching past the table end answers false here, and the caller computes instead.
  if (i < 0 || i >= static_cast<int64_t>(t.ScrToBmp.size())) return false;
  result = t.ScrToBmp[i];
  return true;
}

bool BmpWindowLookup(const TQVCoordAxisTables& t, int32_t offset, int32_t& result) {
  if (offset < 0 || offset >= t.BmpToScrWindowLength) return false;
  const int64_t i = int64_t{t.BmpToScrWindowStart} + offset;
  if (i < 0 || i >= static_cast<int64_t>(t.BmpToScr.size())) return false;
  result = t.BmpToScr[i];
  return true;
}

// One axis of CalcPaintCoordsEx.
void PaintAxis(double zoom, double z, int32_t zoomedSize, int32_t maxLayerSize, int32_t extent,
               int32_t quantizedView, int32_t& src, int32_t& srcSize, int32_t& dstSize) {
  src = 0;
  srcSize = 0;
  if (zoomedSize != 0) {
    // r is bitmap pixels per screen pixel. Example at zoom 300: bitmap 100, zoomed 300, extent
    // 199, view 30 give src 10 and srcSize 66; dstSize 198 is short of 199 and 10 + 67 fits in
    // 100, so srcSize becomes 67 and dstSize 201.
    const Extended r = static_cast<Extended>(maxLayerSize) / zoomedSize;
    src = RoundInt32(quantizedView * r);
    srcSize = RoundInt32(extent * r);
    // Rounding src and srcSize separately can run one pixel past the bitmap.
    if (int64_t{src} + srcSize > maxLayerSize) srcSize -= 1;
  }
  if (zoom > 100) {
    dstSize = TruncInt32(static_cast<Extended>(srcSize) * z);
    // A partly visible last pixel is included.
    if (dstSize < extent && int64_t{src} + srcSize + 1 <= maxLayerSize) {
      srcSize += 1;
      dstSize = TruncInt32(static_cast<Extended>(srcSize) * z);
    }
  } else {
    // At zoom 100 or less the whole extent is drawn.
    dstSize = extent;
  }
}

}  // namespace

// NaN gives 0; values beyond int32 saturate at its limits; others truncate toward zero (-2.7 gives
// -2).
int32_t TruncInt32(Extended v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t RoundInt32(Extended v) {
  if (std::isnan(v)) return 0;
  // rintl follows the current rounding mode, ties to even by default: 2.5 gives 2, 3.5 gives 4.
  return TruncInt32(std::rintl(v));
}

void TQVCoordAxisTables::Clear() {
  // Swapping with a new vector releases the storage, which clear() would keep.
  std::vector<int32_t>().swap(ScrToBmp);
  std::vector<int32_t>().swap(BmpToScr);
  ScrToBmpWindowStart = ScrToBmpWindowLength = 0;
  BmpToScrWindowStart = BmpToScrWindowLength = 0;
}

void TQVViewGeometry::SetZoomFactors(double zoomX, double zoomY) {
  ZoomX = zoomX;
  ZoomY = zoomY;
  zx = zoomX / 100;
  zy = zoomY / 100;
  ix = 100 / zoomX;
  iy = 100 / zoomY;
}

void TQVViewGeometry::UpdateLimits(int32_t clientWidth, int32_t clientHeight) {
  ZoomedWidth = RoundInt32(static_cast<Extended>(MaxLayerWidth) * zx);
  ZoomedHeight = RoundInt32(static_cast<Extended>(MaxLayerHeight) * zy);
  OffsetX = OffsetY = 0;
  ExtentX = std::min(ZoomedWidth, clientWidth);
  ExtentY = std::min(ZoomedHeight, clientHeight);
  // Example: a 500-pixel zoomed width in an 800-pixel client, centred, gives ExtentX 500 and
  // OffsetX 150; left alignment keeps 0.
  if (ExtentX < clientWidth) {
    if (HorizAlignment == qvhCenter)
      OffsetX = (clientWidth - ExtentX) / 2;
    else if (HorizAlignment == qvhRight)
      OffsetX = clientWidth - ExtentX;
  }
  if (ExtentY < clientHeight) {
    if (VertAlignment == qvvCenter)
      OffsetY = (clientHeight - ExtentY) / 2;
    else if (VertAlignment == qvvBottom)
      OffsetY = clientHeight - ExtentY;
  }
}

void TQVViewGeometry::GetMaxViewXY(const TQVViewportSize& size, int32_t& mx, int32_t& my) const {
  int32_t zw = TruncInt32(static_cast<Extended>(MaxLayerWidth) * zx);
  int32_t zh = TruncInt32(static_cast<Extended>(MaxLayerHeight) * zy);
  // An axis counts as overflowing only beyond 10 pixels past the client. With unequal zooms each
  // overflowing axis gets the extra pixel alone; with equal zooms and scroll bars allowed both
  // axes get it when either overflows.
  const bool exceedsX = int64_t{zw} > int64_t{size.ClientWidth} + 10;
  const bool exceedsY = int64_t{zh} > int64_t{size.ClientHeight} + 10;
  // One extra bitmap pixel lets the last column and row scroll fully into view.
  const Extended widthPlusOne = static_cast<Extended>(MaxLayerWidth) + 1;
  const Extended heightPlusOne = static_cast<Extended>(MaxLayerHeight) + 1;
  if (ZoomX != ZoomY) {
    if (exceedsX) zw = TruncInt32(widthPlusOne * zx);
    if (exceedsY) zh = TruncInt32(heightPlusOne * zy);
  } else if ((exceedsX || exceedsY) && ScrollBarsAllowed) {
    zw = TruncInt32(widthPlusOne * zx);
    zh = TruncInt32(heightPlusOne * zy);
  }
  mx = my = 0;
  if (zw < 1 || zh < 1) return;
  mx = static_cast<int32_t>(std::max<int64_t>(int64_t{zw} - size.ClientWidth, INT32_MIN));
  my = static_cast<int32_t>(std::max<int64_t>(int64_t{zh} - size.ClientHeight, INT32_MIN));
  // A range whose end maps to bitmap column 0 is dropped.
  if (mx < 0 || XScr2Bmp(mx) == 0) mx = 0;
  if (my < 0 || YScr2Bmp(my) == 0) my = 0;
  // An axis that fits its FullWidth or FullHeight needs no scrolling; with equal zooms both must
  // fit.
  if (ZoomX != ZoomY) {
    if (zw <= size.FullWidth) mx = 0;
    if (zh <= size.FullHeight) my = 0;
  } else if (zw <= size.FullWidth && zh <= size.FullHeight) {
    mx = my = 0;
  }
}

void TQVViewGeometry::ZoomKeepingCentre(double zoom, bool axisX, bool axisY,
                                        const TQVViewportSize& size) {
  int32_t newViewX = ViewX, newViewY = ViewY;
  if (axisX) {
    // Example: client 400 wide, ViewX 100, OffsetX 0, zoom 100 to 200: bitmap column 300 lies
    // under the centre 200, so the new ViewX is 600 - 200 = 400, before clamping.
    const int32_t cx = size.ClientWidth / 2;
    const int64_t bx = Round((static_cast<Extended>(cx) + ViewX - OffsetX) * ix);
    newViewX = TruncInt32(static_cast<Extended>(bx) * zoom / 100 - cx);
  }
  if (axisY) {
    const int32_t cy = size.ClientHeight / 2;
    const int64_t by = Round((static_cast<Extended>(cy) + ViewY - OffsetY) * iy);
    newViewY = TruncInt32(static_cast<Extended>(by) * zoom / 100 - cy);
  }
  // The centre point is taken at the old factors; the limits need the new ones.
  SetZoomFactors(axisX ? zoom : ZoomX, axisY ? zoom : ZoomY);
  int32_t mx = 0, my = 0;
  GetMaxViewXY(size, mx, my);
  if (axisX) ViewX = std::clamp(newViewX, 0, mx);
  if (axisY) ViewY = std::clamp(newViewY, 0, my);
}

TQVPaintCoords TQVViewGeometry::CalcPaintCoordsEx(int32_t viewX, int32_t viewY) const {
  TQVPaintCoords p;
  PaintAxis(ZoomX, zx, ZoomedWidth, MaxLayerWidth, ExtentX, QuantizeViewX(viewX), p.XSrc,
            p.SrcWidth, p.DstWidth);
  PaintAxis(ZoomY, zy, ZoomedHeight, MaxLayerHeight, ExtentY, QuantizeViewY(viewY), p.YSrc,
            p.SrcHeight, p.DstHeight);
  return p;
}

void TQVViewGeometry::FreeCoordConvLUT() {
  TablesX.Clear();
  TablesY.Clear();
  fCache = CacheKeys{};
}

void TQVViewGeometry::CreateCoordConvLUT(int32_t currentWidth, int32_t currentHeight) {
  const bool keysChanged =
      ZoomX != fCache.ZoomX || ZoomY != fCache.ZoomY || Paint.DstWidth != fCache.DstWidth ||
      Paint.DstHeight != fCache.DstHeight || MaxLayerWidth != fCache.MaxLayerWidth ||
      MaxLayerHeight != fCache.MaxLayerHeight;
  if (keysChanged) {
    FreeCoordConvLUT();
    // With nothing to paint the tables stay empty and every conversion computes.
    if (Paint.DstWidth <= 0 || Paint.DstHeight <= 0 || currentWidth <= 0 || currentHeight <= 0)
      return;
    // If either axis cannot be built both are freed and the keys stay cleared, so the next call
    // tries again.
    if (!BuildAxisTables(TablesX, ZoomX, zx, ix, ZoomedWidth, Paint.DstWidth, MaxLayerWidth) ||
        !BuildAxisTables(TablesY, ZoomY, zy, iy, ZoomedHeight, Paint.DstHeight, MaxLayerHeight)) {
      FreeCoordConvLUT();
      return;
    }
    fCache =
        CacheKeys{ZoomX, ZoomY, Paint.DstWidth, Paint.DstHeight, MaxLayerWidth, MaxLayerHeight};
  }
  // Placed on every call: the view and Paint's source move without changing the keys.
  PlaceWindow(TablesX, QuantizeViewX(ViewX), Paint.XSrc);
  PlaceWindow(TablesY, QuantizeViewY(ViewY), Paint.YSrc);
}

int32_t TQVViewGeometry::QuantizeViewX(int32_t v) const {
  return Quantize(TablesX, v, ZoomedWidth);
}

int32_t TQVViewGeometry::QuantizeViewY(int32_t v) const {
  return Quantize(TablesY, v, ZoomedHeight);
}

int32_t TQVViewGeometry::XScr2Bmp(int32_t screenX) const {
  const int64_t x = int64_t{screenX} - OffsetX;
  int32_t result = 0;
  if (x >= INT32_MIN && x <= INT32_MAX && ScrWindowLookup(TablesX, static_cast<int32_t>(x), result))
    return result;
  // Example with no tables at zoom 200, OffsetX 0, XSrc 10: screen 7 gives trunc(3.5 + 10) = 13.
  return TruncInt32(static_cast<Extended>(x) * ix + Paint.XSrc);
}

int32_t TQVViewGeometry::YScr2Bmp(int32_t screenY) const {
  const int64_t y = int64_t{screenY} - OffsetY;
  int32_t result = 0;
  if (y >= INT32_MIN && y <= INT32_MAX && ScrWindowLookup(TablesY, static_cast<int32_t>(y), result))
    return result;
  return TruncInt32(static_cast<Extended>(y) * iy + Paint.YSrc);
}

int32_t TQVViewGeometry::XBmp2Scr(int32_t bitmapX) const {
  const int64_t d = int64_t{bitmapX} - Paint.XSrc;
  int32_t result = 0;
  if (d >= INT32_MIN && d <= INT32_MAX && BmpWindowLookup(TablesX, static_cast<int32_t>(d), result))
    return result + OffsetX;
  // Example at zoom 200 with quantized view 20: start is -10, so bitmap column 13 gives (13 - 10)
  // * 2 = 6, plus OffsetX.
  const int64_t start = Round(-static_cast<Extended>(QuantizeViewX(ViewX)) * ix);
  return RoundInt32((static_cast<Extended>(bitmapX) + start) * zx + OffsetX);
}

int32_t TQVViewGeometry::YBmp2Scr(int32_t bitmapY) const {
  const int64_t d = int64_t{bitmapY} - Paint.YSrc;
  int32_t result = 0;
  if (d >= INT32_MIN && d <= INT32_MAX && BmpWindowLookup(TablesY, static_cast<int32_t>(d), result))
    return result + OffsetY;
  const int64_t start = Round(-static_cast<Extended>(QuantizeViewY(ViewY)) * iy);
  return RoundInt32((static_cast<Extended>(bitmapY) + start) * zy + OffsetY);
}

TRect TQVViewGeometry::VisibleBitmapRect(int32_t clientWidth, int32_t clientHeight) const {
  // Right and bottom are inclusive, one less than the column or row at the far edge.
  return Rect(XScr2Bmp(OffsetX), YScr2Bmp(OffsetY), XScr2Bmp(clientWidth - OffsetX) - 1,
              YScr2Bmp(clientHeight - OffsetY) - 1);
}

double GetNextZoomValue(double currentZoom, bool zoomIn, double idealZoom) {
  // Zooming in starts one above the current value and adds a step; zooming out starts one below
  // and only rounds down. In from 10 gives 15, from 100 gives 125, from 300 gives 400; out from
  // 100 gives 75, from 10 gives 5; below 6 out gives 1.
  Extended inc = 0, z = 0;
  if (zoomIn) {
    inc = 25;
    z = static_cast<Extended>(currentZoom) + 1;
  } else {
    if (currentZoom < 6) return 1;
    z = static_cast<Extended>(currentZoom) - 1;
  }
  const Extended tz = std::truncl(z);
  Extended result = 0;
  if (z < 26)
    result = std::truncl(tz / 5) * 5 + std::truncl(inc / 5);
  else if (z < 300)
    result = std::truncl(tz / 25) * 25 + inc;
  else
    result = std::truncl(tz / 100) * 100 + 4 * inc;
  // A step never jumps over the ideal zoom.
  const Extended tResult = std::truncl(result), tCurrent = std::truncl(currentZoom);
  // Example: zooming in from 100 with ideal 110 gives 110 instead of 125.
  if (idealZoom > 0 && idealZoom != currentZoom &&
      std::truncl(static_cast<Extended>(idealZoom)) != tCurrent &&
      std::min(tResult, tCurrent) < idealZoom && std::max(tResult, tCurrent) > idealZoom)
    return idealZoom;
  return static_cast<double>(result);
}

double FitZoom(double available, int32_t bitmapSize) {
  // Example: 800 available for a 400-pixel bitmap gives 200; a bitmap size of 0 or less gives 0.
  if (bitmapSize <= 0) return 0;
  return static_cast<double>(static_cast<Extended>(available) /
                             (static_cast<Extended>(bitmapSize) / 100));
}
