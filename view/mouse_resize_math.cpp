/*
 * Turns one mouse step of a resize drag into two scale factors and applies them to layer frames.
 * When the ratio is kept, QVResizeFactors first replaces one mouse coordinate with the one the
 * other implies, and may turn a side grip into a corner. It then divides C's width and height by
 * the sizes the mouse implies. QVScaleLayerFrame reads the grip returned with the factors and
 * divides each layer's size by them about C's edge opposite that grip. QVSizeLayerFrameAboutCentre
 * multiplies instead and keeps each layer's centre, and the cursor and hint helpers serve the same
 * drag.
 */
#include "view/mouse_resize_math.h"

#include <algorithm>
#include <cmath>

#include "resources/cursor_ids.h"

namespace {

bool IsCornerGrip(TQVGrip grip) {
  return grip == qvTopLeft || grip == qvTopRight || grip == qvBottomRight || grip == qvBottomLeft;
}

// num / den, or 1 when den is 0 (and for anything that is not a finite number).
Extended Factor(Extended num, Extended den) {
  // A zero divisor means the mouse implies a size of 0; returning 1 leaves the size as it is
  // instead of giving an infinite factor.
  if (den == 0) return 1;
  const Extended f = num / den;
  return std::isfinite(f) ? f : 1;
}

// base + trunc(travel) as a screen coordinate, kept within 32 bits.
int32_t ScreenAlong(int32_t base, Extended travel) {
  return TruncInt32(static_cast<Extended>(base) + std::trunc(travel));
}

// size / factor within 1 .. the largest display size; 1 for a factor of 0.
double ScaledSize(double size, Extended factor) {
  if (factor == 0) return 1;
  return static_cast<double>(
      std::clamp<Extended>(static_cast<Extended>(size) / factor, 1, kQVMaxLayerDisplaySize));
}

double ClampPosition(Extended position) {
  return static_cast<double>(
      std::clamp<Extended>(position, -kQVMaxLayerPosition, kQVMaxLayerPosition));
}

// One axis of a layer (position and size, updated in place) divided by the factor about the
// current layer's start edge, or its end edge (start + size) when anchoredAtEnd. A layer 1
// pixel across, before or after, keeps its place.
void ScaleAxis(double& pos, double& size, Extended currentPos, Extended currentSize,
               Extended factor, bool anchoredAtEnd) {
  const double newSize = ScaledSize(size, factor);
  if (newSize > 1 && size > 1) {
    const Extended end = currentPos + currentSize;
    // Anchored at the end, the gap between the layer's end and C's end shrinks by the factor, and
    // the new size is laid back from there. With C at 0, size 100 and factor 2, C itself keeps end
    // 100 and gets size 50 at pos 50. Otherwise the offset from C's start shrinks, so a layer at
    // 60 moves to 30.
    pos = anchoredAtEnd
              ? ClampPosition(static_cast<double>(
                                  end - (end - (pos + static_cast<Extended>(size))) / factor) -
                              static_cast<Extended>(newSize))
              : ClampPosition(currentPos + (pos - currentPos) / factor);
  }
  // The size is stored even when the position was left alone.
  size = newSize;
}

// One axis multiplied by the factor about its centre; 0 gives 1 pixel, not a number nothing.
void SizeAxisAboutCentre(double& pos, double& size, double factor) {
  // A NaN factor leaves both position and size unchanged.
  if (std::isnan(factor)) return;
  const double newSize =
      factor == 0 ? 1.0
                  : static_cast<double>(std::clamp<Extended>(static_cast<Extended>(factor) * size,
                                                             1, kQVMaxLayerDisplaySize));
  if (newSize > 1 && size > 1)
    pos = ClampPosition(static_cast<Extended>(pos) + (static_cast<Extended>(size) - newSize) / 2);
  size = newSize;
}

}  // namespace

bool QVKeepAspectRatio(TQVLayersResizeAspectRatio mode, TQVGrip grip, bool altDown) {
  switch (mode) {
    case qvarDisabled:
      return false;
    case qvarALTKey:
      return altDown;
    case qvarAlways:
      return true;
    case qvarAlwaysOnCornerGrip:
      return IsCornerGrip(grip);
  }
  // Reached only for a mode value outside the four cases.
  return false;
}

TQVResizeFactors QVResizeFactors(const TQVViewGeometry& geometry, const TQVResizeStep& step) {
  TQVGrip g = step.Grip;
  const TRect& box = step.PressBox;
  const int32_t x = step.Mouse.X, y = step.Mouse.Y;
  int32_t bx = geometry.XScr2Bmp(x), by = geometry.YScr2Bmp(y);
  const int32_t pbx = geometry.XScr2Bmp(step.PreviousMouse.X);
  const int32_t pby = geometry.YScr2Bmp(step.PreviousMouse.Y);

  const Extended ar = step.AspectRatio;
  // Only a positive finite ratio is followed; otherwise the raw mouse point is used, and the
  // division by ar for the top and bottom sides never sees 0.
  if (step.KeepAspectRatio && ar > 0 && std::isfinite(ar)) {
    // One coordinate follows the other along the ratio, measured in screen pixels from the
    // press box; a side grip becomes the corner it acts as.
    const Extended fromLeft = static_cast<Extended>(x) - box.Left;
    switch (g) {
      case qvTopLeft:
      case qvBottomRight:
        by = geometry.YScr2Bmp(ScreenAlong(box.Top, fromLeft * ar));
        break;
      case qvTopRight:
        by = geometry.YScr2Bmp(ScreenAlong(box.Top, (static_cast<Extended>(box.Right) - x) * ar));
        break;
      case qvBottomLeft:
      case qvLeftSide:
        by = geometry.YScr2Bmp(ScreenAlong(box.Bottom, -fromLeft * ar));
        g = qvBottomLeft;
        break;
      case qvRightSide:
        by = geometry.YScr2Bmp(ScreenAlong(box.Top, fromLeft * ar));
        g = qvBottomRight;
        break;
      case qvTopSide:
      case qvBottomSide:
        // Top and bottom sides derive x from y instead: y 40 below box.Top with ratio 0.5 gives x
        // 80 right of box.Left.
        bx = geometry.XScr2Bmp(ScreenAlong(box.Left, (static_cast<Extended>(y) - box.Top) / ar));
        g = g == qvTopSide ? qvTopLeft : qvBottomRight;
        break;
      default:
        break;
    }
  }

  const Extended w = step.Current.Width, h = step.Current.Height;
  const Extended px = step.Current.PosX, py = step.Current.PosY;
  const Extended ebx = bx, eby = by, epbx = pbx, epby = pby;
  TQVResizeFactors result;
  result.Grip = g;
  switch (g) {
    case qvTopLeft:
    case qvBottomLeft:
      // The new width is C's right edge (px + w) minus the mouse: w 100, px 10 and the mouse at 30
      // give 80, so the factor is 1.25 and sizes become 80 percent.
      result.ScaleX = Factor(w, w + px - ebx);
      break;
    case qvTopRight:
      result.ScaleX = Factor(w, ebx - px);
      break;
    case qvBottomRight:
      // Bottom-right measures from the press box's left edge, converted to bitmap, rather than
      // from C's position.
      result.ScaleX = Factor(w, ebx - geometry.XScr2Bmp(box.Left));
      break;
    case qvLeftSide:
      // Side grips add the travel since the previous event: with w 100, moving the left side 5
      // pixels right gives a divisor of 95, while the right side moved 5 right gives 105.
      result.ScaleX = Factor(w, w - (ebx - epbx));
      break;
    case qvRightSide:
      result.ScaleX = Factor(w, w - (epbx - ebx));
      break;
    // The top and bottom sides leave ScaleX at its default of 1.
    default:
      break;
  }
  switch (g) {
    case qvTopLeft:
    case qvTopRight:
    case qvTopSide:
      result.ScaleY = Factor(h, h + py - eby);
      break;
    case qvBottomRight:
    case qvBottomLeft:
      // Bottom corners measure from the press box's top edge in bitmap coordinates.
      result.ScaleY = Factor(h, eby - geometry.YScr2Bmp(box.Top));
      break;
    case qvBottomSide:
      // This is incremental like the other sides: a downward travel enlarges the divisor.
      result.ScaleY = Factor(h, h - (epby - eby));
      break;
    // The left and right sides leave ScaleY at 1.
    default:
      break;
  }
  return result;
}

TQVLayerFrame QVScaleLayerFrame(const TQVLayerFrame& layer, const TQVLayerFrame& current,
                                const TQVResizeFactors& factors) {
  const TQVGrip g = factors.Grip;
  TQVLayerFrame out = layer;
  // x is anchored at C's right edge for the left-hand grips, and y at C's bottom edge for the top
  // grips; each axis is scaled on its own.
  ScaleAxis(out.PosX, out.Width, current.PosX, current.Width, factors.ScaleX,
            g == qvTopLeft || g == qvBottomLeft || g == qvLeftSide);
  ScaleAxis(out.PosY, out.Height, current.PosY, current.Height, factors.ScaleY,
            g == qvTopLeft || g == qvTopRight || g == qvTopSide);
  return out;
}

TQVLayerFrame QVSizeLayerFrameAboutCentre(const TQVLayerFrame& layer, double horzSizing,
                                          double vertSizing) {
  TQVLayerFrame out = layer;
  SizeAxisAboutCentre(out.PosX, out.Width, horzSizing);
  SizeAxisAboutCentre(out.PosY, out.Height, vertSizing);
  return out;
}

int32_t QVResizeCursorOf(TQVGrip grip) {
  switch (grip) {
    case qvTopLeft:
    case qvBottomRight:
      return kCursorSizeNWSE;
    case qvTopSide:
    case qvBottomSide:
      return kCursorSizeNS;
    case qvTopRight:
    case qvBottomLeft:
      return kCursorSizeNESW;
    case qvLeftSide:
    case qvRightSide:
      return kCursorSizeWE;
    default:
      return 0;
  }
}

std::string QVResizeHintText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}
