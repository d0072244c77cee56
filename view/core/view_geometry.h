// Geometry of the layered view, free of any window: the zoom factors, the scroll position,
// the placement of the zoomed image in the client area, the paint rectangle and the
// coordinate tables that map between the two spaces every caller deals in:
//
//   bitmap space  pixels of layer 0 (x to the right, y down, origin at its top-left pixel)
//   screen space  pixels of the view's client area (origin at its top-left corner)
//
// Between them lies the zoomed image: bitmap space scaled by zoom / 100. `ViewX`/`ViewY`
// are zoomed-image coordinates of the pixel shown at the image area's left/top edge, and
// `OffsetX`/`OffsetY` the screen position of that area (non-zero only when the zoomed image
// is smaller than the client area).
//
// Arithmetic follows the view's rules: Round is to nearest with halves to even, Trunc cuts
// toward zero, and the conversions run in extended precision.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

// Sizes of the control in screen pixels: its client area (inside the border and any visible
// scroll bar) and its full outer size.
struct TQVViewportSize {
  int32_t ClientWidth = 0, ClientHeight = 0;
  int32_t FullWidth = 0, FullHeight = 0;
};

// The visible bitmap rectangle and the screen size it is drawn to.
struct TQVPaintCoords {
  int32_t XSrc = 0, YSrc = 0;           // bitmap space
  int32_t SrcWidth = 0, SrcHeight = 0;  // bitmap pixels
  int32_t DstWidth = 0, DstHeight = 0;  // screen pixels
  friend bool operator==(const TQVPaintCoords&, const TQVPaintCoords&) = default;
};

// One axis of the coordinate tables: whole-image tables indexed by zoomed-image coordinate
// (screen to bitmap) and by bitmap coordinate (bitmap to screen), plus windows into them that
// start at the current scroll position.
struct TQVCoordAxisTables {
  std::vector<int32_t> ScrToBmp;  // zoomed-image coordinate -> bitmap coordinate
  std::vector<int32_t> BmpToScr;  // bitmap coordinate -> first zoomed-image coordinate
  int32_t ScrToBmpWindowStart = 0, ScrToBmpWindowLength = 0;
  int32_t BmpToScrWindowStart = 0, BmpToScrWindowLength = 0;

  void Clear();
  bool Empty() const { return ScrToBmp.empty(); }
};

class TQVViewGeometry {
 public:
  // Zoom in percent (100: one bitmap pixel per screen pixel) and the cached factors
  // zx = ZoomX / 100, ix = 100 / ZoomX (likewise for y).
  double ZoomX = 100, ZoomY = 100;
  double zx = 1, zy = 1, ix = 1, iy = 1;

  // Scroll position, zoomed-image coordinates.
  int32_t ViewX = 0, ViewY = 0;
  // Size of layer 0, bitmap pixels.
  int32_t MaxLayerWidth = 0, MaxLayerHeight = 0;
  // Zoomed size of layer 0 (ZZWW, ZZHH), its visible part and the image area's screen
  // position.
  int32_t ZoomedWidth = 0, ZoomedHeight = 0;
  int32_t ExtentX = 0, ExtentY = 0;
  int32_t OffsetX = 0, OffsetY = 0;

  TQVPaintCoords Paint;

  TQVHAlign HorizAlignment = qvhCenter;
  TQVVAlign VertAlignment = qvvCenter;
  // False when the view may show no scroll bar at all (ScrollBars = none).
  bool ScrollBarsAllowed = true;

  TQVCoordAxisTables TablesX, TablesY;

  // Stores both zooms with their cached factors; the caller has rejected zooms <= 0.
  void SetZoomFactors(double zoomX, double zoomY);

  // Zoomed size, visible extent and the alignment offsets for this client size.
  void UpdateLimits(int32_t clientWidth, int32_t clientHeight);

  // Largest scroll position on each axis (zoomed-image coordinates).
  void GetMaxViewXY(const TQVViewportSize& size, int32_t& mx, int32_t& my) const;

  // Changes the zoom of one or both axes keeping the bitmap point at the client area's
  // centre at the centre, and clamps the scroll position to the new limits.
  void ZoomKeepingCentre(double zoom, bool axisX, bool axisY, const TQVViewportSize& size);

  // Paint rectangle for a scroll position; CalcPaintCoords stores the one for ViewX, ViewY.
  TQVPaintCoords CalcPaintCoordsEx(int32_t viewX, int32_t viewY) const;
  void CalcPaintCoords() { Paint = CalcPaintCoordsEx(ViewX, ViewY); }

  // Rebuilds the tables when a cache key changed (zoom pair, drawn size, layer 0 size) and
  // moves their windows to the scroll position. currentWidth/Height is the size of the
  // current layer's bitmap: no tables exist while it is empty.
  void CreateCoordConvLUT(int32_t currentWidth, int32_t currentHeight);
  // Drops the tables and their cache keys.
  void FreeCoordConvLUT();
  bool HasCoordTables() const { return !TablesX.Empty(); }

  // Scroll position moved to the first zoomed-image column (row) of its bitmap column (row).
  int32_t QuantizeViewX(int32_t v) const;
  int32_t QuantizeViewY(int32_t v) const;

  // Conversions between screen space and bitmap space; not clamped to the image.
  int32_t XScr2Bmp(int32_t screenX) const;
  int32_t YScr2Bmp(int32_t screenY) const;
  int32_t XBmp2Scr(int32_t bitmapX) const;
  int32_t YBmp2Scr(int32_t bitmapY) const;

  // Bitmap rectangle (inclusive) visible in a client area of this size.
  TRect VisibleBitmapRect(int32_t clientWidth, int32_t clientHeight) const;

 private:
  struct CacheKeys {
    double ZoomX = -1.0, ZoomY = -1.0;
    int32_t DstWidth = -1, DstHeight = -1, MaxLayerWidth = -1, MaxLayerHeight = -1;
  };
  CacheKeys fCache;
};

// ---------------------------------------------------------------------------
// Pure zoom arithmetic.

// Next step of ZoomIn/ZoomOut: steps of 5 below 26 %, of 25 up to 300 %, of 100 above, never
// jumping over the ideal zoom (ignored when it is <= 0).
double GetNextZoomValue(double currentZoom, bool zoomIn, double idealZoom);

// Zoom that fits `bitmapSize` pixels into `available` screen pixels; 0 for an empty image.
double FitZoom(double available, int32_t bitmapSize);

// Saturating conversions of extended values to 32-bit integers (NaN gives 0).
int32_t TruncInt32(Extended v);
int32_t RoundInt32(Extended v);
