// Value types and enumerations of the layered view: scrolling and wheel settings, selection
// and layer options, layer events, mouse interactions, update reasons, background styles
// and the event signatures the view raises. Free of any toolkit header.
#pragma once

#include <cstdint>
#include <functional>

#include "base/qvtypes.h"
#include "view/core/layer_types.h"

class TQVBitmap;
class TCanvas;

// Which scroll bars the view may show.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TQVBorderStyle { bsNone, bsSingle };

// Commands of DoHorizScroll/DoVertScroll, in this order.
enum TQVScrollCommand {
  qvscPosition,
  qvscBottom,
  qvscTop,
  qvscLineDown,
  qvscLineUp,
  qvscPageDown,
  qvscPageUp
};

struct TQVScrollBarParams {
  int32_t LineStep = -1;  // -1: one zoomed bitmap pixel
  int32_t PageStep = -1;  // -1: one client width or height
  bool Tracking = true;   // follow the thumb while it is dragged
};

enum TQVMouseWheelAction { qvmwNone, qvmwVScroll, qvmwZoom, qvmwNavigate, qvmwZoomView };
enum TQVMouseWheelVariation { qvmwAbsolute, qvmwPercentage };
enum TQVMouseWheelZoomPosition { qvmwCenter, qvmwMouse };

struct TQVMouseWheelParams {
  bool InvertDirection = false;
  TQVMouseWheelAction Action = qvmwZoom;
  TQVMouseWheelVariation Variation = qvmwPercentage;
  int32_t Value = 8;
  TQVMouseWheelZoomPosition ZoomPosition = qvmwCenter;
};

// Selection options; the ordinal is the bit in the stored set.
enum TQVSelectionOption {
  qvsoAnimated = 0,
  qvsoSizeable = 1,
  qvsoMoveable = 2,
  qvsoFilled = 3,
  qvsoMarkOuter = 4,
  qvsoPreviewPolygon = 5,
  qvsoCanScroll = 6,
  qvsoSelectTranspLayers = 7,
  qvsoRightButtonSelectLayers = 8
};
using TQVSelectionOptions = TSet<TQVSelectionOption>;

// Mouse interactions; the ordinal is the bit in the 16-bit set.
enum TQVMouseInteractItem {
  miZoom,
  miScroll,
  miSelect,
  miSelectPolygon,
  miSelectCircle,
  miSelectZoom,
  miSelectMagicWand,
  miSelectLasso,
  miMoveLayers,
  miResizeLayers,
  miRotateLayers,
  miMovingScroll
};
using TQVMouseInteract = TSet<TQVMouseInteractItem>;

enum TQVUpdateReason {
  qvurDefault,
  qvurScrolled,
  qvurZoomed,
  qvurSelectionChanged,
  qvurComponentStuffChanged
};

enum TQVBackgroundStyle {
  qvbsSolid,
  qvbsHorizontal,
  qvbsVertical,
  qvbsFDiagonal,
  qvbsBDiagonal,
  qvbsCross,
  qvbsDiagCross,
  qvbsChessboard,
  qvbsDiagonals,
  qvbsCropped,
  qvbsCropShadow,
  qvbsGradient,
  qvbsSoftShadow,
  qvbsPhotoLike,
  qvbsBlurredImage
};

enum TQVWallPaperStyle { qvwoNormal, qvwoStretch, qvwoTile };

enum TQVSoftCrop { qvsfNone, qvsfAlphaBlend, qvsfGrid, qvsfAdd };

// Grips of a layer box; grip number g of the coordinate array is the value g + 1.
enum TQVGrip : uint8_t {
  qvNone,
  qvTopLeft,
  qvTopRight,
  qvBottomRight,
  qvBottomLeft,
  qvLeftSide,
  qvRightSide,
  qvTopSide,
  qvBottomSide,
  qvRotationCenter
};
enum TQVGripShape { qvgsBox, qvgsCircle };

// When a resize with the mouse keeps the layer's aspect ratio: never, while Alt is held,
// always, or always for the four corner grips.
enum TQVLayersResizeAspectRatio { qvarDisabled, qvarALTKey, qvarAlways, qvarAlwaysOnCornerGrip };

// Events of the view. The first argument is the sender.
// what: 0 horizontal position, 1 vertical position, 2 zoom.
using TQVViewChangingEvent = std::function<void(TObject* sender, int32_t what, double newValue)>;
// what: 0 scroll, 1 zoom.
using TQVViewChangeEvent = std::function<void(TObject* sender, int32_t what)>;
using TQVZoomEvent = std::function<void(TObject* sender, double& zoom)>;
using TQVLayerNotify = std::function<void(TObject* sender, int32_t layer, TQVLayerEvent event)>;
using TQVDrawCanvasEvent = std::function<void(TObject* sender, TCanvas* canvas, const TRect& rect)>;
using TQVDrawBackgroundEvent =
    std::function<void(TObject* sender, TCanvas* canvas, const TRect& rect, bool& handled)>;
using TQVDrawLayerEvent = std::function<void(TObject* sender, TQVBitmap* bitmap, int32_t layer)>;
using TQVSetCursorEvent = std::function<void(TObject* sender, int32_t& cursor)>;
// Replace the default drawing of a layer's box, and of its grips (grip number 0 to 8 with
// its screen rectangle).
using TQVDrawLayerBoxEvent = std::function<void(TObject* sender, TQVBitmap* bitmap, int32_t layer)>;
using TQVDrawLayerGrip = std::function<void(TObject* sender, TQVBitmap* bitmap, int32_t layer,
                                            int32_t grip, const TRect& rect)>;

// Called when the view's working bitmap changes; destroying is true once, as the view dies.
using TQVBitmapChangeEvent = std::function<void(TObject* sender, bool destroying)>;
