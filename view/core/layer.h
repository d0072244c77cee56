// TQVLayer: one layer of the view's stack, a bitmap with where and how it is shown.
//
// Positions and display sizes are in layer-0 pixels (bitmap space of the view); the stored
// values are doubles, read as integers (positions truncated toward zero, sizes rounded with
// halves to even). Angles are degrees, positive counter-clockwise on screen. ClientAreaBox and
// DrawingInfo are screen rectangles written by compositing at each paint.
#pragma once

#include <cstdint>
#include <string>

#include "raster/bitmap.h"

class TQVLayerStack;
class TStream;

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0, D3 = 0;
  uint8_t D4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};
static_assert(sizeof(TGUID) == 16);
// A new random (version 4) identifier.
TGUID NewGUID();

enum TQVMagnifyStyle { qvmRectangle, qvmEllipse };
enum TQVMagnifySource { qvmBackgroundLayer, qvmCanvas };

struct TQVLayerMagnification {
  bool Enabled = false;
  double Rate = 2.0;
  TQVMagnifyStyle Style = qvmRectangle;
  TQVMagnifySource Source = qvmCanvas;
  friend bool operator==(const TQVLayerMagnification&, const TQVLayerMagnification&) = default;
};

// Where the layer was drawn at the last paint, in screen space, and which part of its
// (possibly resized or rotated) bitmap was drawn.
struct TQVDrawingInfo {
  int32_t XDst = 0, YDst = 0, WidthDst = 0, HeightDst = 0;
  int32_t XSrc = 0, YSrc = 0, WidthSrc = 0, HeightSrc = 0;
  // Top-left, top-right, bottom-right and bottom-left corners of a rotated layer.
  TPoint RotatedDest[4];
};

class TQVLayer {
 public:
  // Owner is the stack that holds the layer, or null (a free-standing layer). With justAssign the layer takes
  // templateBitmap itself; otherwise it makes a new bitmap shaped like the template
  // (same size, format and storage place; pixels as allocated), or an empty one.
  TQVLayer(TQVLayerStack* owner, TQVBitmap* templateBitmap, bool justAssign);
  ~TQVLayer();
  TQVLayer(const TQVLayer&) = delete;
  TQVLayer& operator=(const TQVLayer&) = delete;

  // Every default of a new layer except the bitmap, owner, mask cache, GUID,
  // FreeBitmapOnDestroy, Name, ResampleFilter, UseResampleFilter and AlphaEdgeFeathering.
  void SetDefaults();
  // Copies the layer's settings and the bitmap's contents; not Rotate, the rotation centre
  // or the GUID.
  void Assign(TQVLayer* source);
  // Exchanges settings with other and moves other's image into this layer's bitmap object.
  void Swap(TQVLayer* other);

  // Screen point of the view showing the owner to this layer's bitmap coordinate and back
  // (rotation is not taken into account); 0 without a view.
  int32_t ConvXScr2Bmp(int32_t screenX);
  int32_t ConvYScr2Bmp(int32_t screenY);
  int32_t ConvXBmp2Scr(int32_t layerBitmapX);
  int32_t ConvYBmp2Scr(int32_t layerBitmapY);

  // Index in the owner's list (-1 without one), and the mask layer directly above, if any.
  int32_t GetIndex();
  TQVLayer* GetLayerMask();

  // --- properties
  int32_t PosX() const;
  int32_t PosY() const;
  void SetPosX(int32_t v) { fPosX = v; }
  void SetPosY(int32_t v) { fPosY = v; }
  double PosXF() const { return fPosX; }
  double PosYF() const { return fPosY; }
  void SetPosXF(double v) { fPosX = v; }
  void SetPosYF(double v) { fPosY = v; }
  int32_t Width();
  int32_t Height();
  void SetWidth(int32_t v) { fResizedWidth = v; }
  void SetHeight(int32_t v) { fResizedHeight = v; }
  double ResizedWidth() const { return fResizedWidth; }
  double ResizedHeight() const { return fResizedHeight; }
  void SetResizedWidth(double v) { fResizedWidth = v; }
  void SetResizedHeight(double v) { fResizedHeight = v; }
  double Rotate() const { return fRotate; }
  // Whole turns (360, -720, ...) are stored as 0; any other value unchanged.
  void SetRotate(double v);
  // Stores a finite angle as it is, whole turns included (as a layers file holds it); a
  // value that is not finite is stored as 0.
  void SetRotateStored(double v);
  bool Selected();
  void SetSelected(bool v);
  // The stored selected flag, whatever the view's multi-selection option.
  bool SelectedFlag() const { return fSelected; }
  void SetSelectedFlag(bool v) { fSelected = v; }
  int32_t GroupIndex() const { return fGroupIndex; }
  void SetGroupIndex(int32_t v);
  // Stores the group without the selection and update side effects.
  void SetGroupIndexFlag(int32_t v) { fGroupIndex = v; }
  TQVLayerStack* Owner() const { return fOwner; }
  void SetOwner(TQVLayerStack* owner) { fOwner = owner; }

  // The mask cache of compositing; the layer owns it.
  TQVBitmap* CachedLayerMask() const { return fCachedLayerMask; }
  void SetCachedLayerMask(TQVBitmap* mask);
  void FreeCachedLayerMask() { SetCachedLayerMask(nullptr); }

  // Application data; a positive length means the layer owns a block of that many bytes
  // allocated with malloc.
  void* UserData = nullptr;
  int32_t UserDataLen = 0;
  // Replaces the user data with an owned copy of `size` bytes (none when size <= 0).
  void SetUserDataCopy(const void* data, int32_t size);
  void FreeUserData();

  // The layer information record of undo snapshots: settings, identity and, when asked,
  // the bitmap's raw stream form (layer_info.cpp). LoadInfo raises EQVException for a
  // damaged record and then leaves the layer as it was.
  void SaveInfo(TStream* Stream, bool saveBitmap);
  void LoadInfo(TStream* Stream);

  // --- public fields
  TQVBitmap* Bitmap = nullptr;
  bool Visible = true;
  bool VisibleBox = true;
  int32_t Transparency = 255;
  double Opacity = 1.0;
  int32_t AlphaEdgeFeathering = 0;
  TRect ClientAreaBox;
  bool Cropped = false;
  bool Locked = false;
  bool Selectable = true;
  TQVLayerMagnification Magnify;
  TQVRenderOperation Operation = qvlNormal;
  bool FreeBitmapOnDestroy = true;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false;
  std::string Name;
  bool IsMask = false;
  TQVDrawingInfo DrawingInfo;
  bool DrawOuter = false;
  TGUID GUID;
  double RotateCenterX = 0.5, RotateCenterY = 0.5;

 private:
  double fResizedWidth = 0, fResizedHeight = 0;
  double fPosX = 0, fPosY = 0;
  double fRotate = 0;
  TQVBitmap* fCachedLayerMask = nullptr;
  bool fSelected = false;
  int32_t fGroupIndex = 0;
  TQVLayerStack* fOwner = nullptr;
};
