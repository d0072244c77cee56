/*
 * Implements one layer of a TQVLayerStack: its bitmap, its position, angle and resized size, its
 * selection and group, an optional user data block and a cached mask. Selection and group changes
 * call back into the owning stack (LayersBitmapChanged, LayersUpdate, SelectByGroupIndex). The
 * coordinate conversions combine the owner's view geometry with the layer's position, zoom and
 * resized size. A layer without an owner reports itself unselected, has index -1 and converts
 * every coordinate to 0.
 */
#include "view/core/layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "view/core/layer_stack.h"
#include "view/core/view_geometry.h"

// Each thread seeds its own engine once, so threads never share engine state. The GUID is 128
// random bits spread over the fields, and six of those bits are then fixed.
TGUID NewGUID() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  const uint64_t high = engine(), low = engine();
  TGUID g;
  g.D1 = static_cast<uint32_t>(high >> 32);
  g.D2 = static_cast<uint16_t>(high >> 16);
  // Version 4 (random) in the high nibble of D3, the variant in the top bits of D4[0].
  g.D3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(low >> (8 * i));
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
  return g;
}

// With justAssign the layer takes the given bitmap object itself. FreeBitmapOnDestroy is set true
// on both paths, so the destructor deletes that bitmap too unless the caller clears the flag. A
// null template gives an empty bitmap.
TQVLayer::TQVLayer(TQVLayerStack* owner, TQVBitmap* templateBitmap, bool justAssign)
    : fOwner(owner) {
  if (justAssign) {
    Bitmap = templateBitmap;
  } else {
    Bitmap = new TQVBitmap();
    if (templateBitmap) {
      // Same storage place (a platform bitmap for a template that wraps one), size and
      // format; the pixels are not copied.
      if (!templateBitmap->IsVirtual()) Bitmap->SetLocation(templateBitmap->Location());
      if (!templateBitmap->IsEmpty())
        Bitmap->Allocate(templateBitmap->Width(), templateBitmap->Height(),
                         templateBitmap->PixelFormat());
    }
  }
  GUID = NewGUID();
  FreeBitmapOnDestroy = true;
  SetDefaults();
}

TQVLayer::~TQVLayer() {
  if (FreeBitmapOnDestroy) delete Bitmap;
  Bitmap = nullptr;
  FreeUserData();
  delete fCachedLayerMask;
}

// Name, GUID, ResampleFilter, FreeBitmapOnDestroy and the bitmap are left as they are. A resized
// size of 0 makes Width and Height come from the bitmap.
void TQVLayer::SetDefaults() {
  fResizedWidth = fResizedHeight = 0;
  fPosX = fPosY = 0;
  fRotate = 0;
  fSelected = false;
  fGroupIndex = 0;
  Visible = true;
  VisibleBox = true;
  Transparency = 255;
  Opacity = 1.0;
  ClientAreaBox = TRect{};
  Cropped = false;
  Locked = false;
  Selectable = true;
  Magnify = TQVLayerMagnification{};
  Operation = qvlNormal;
  FreeUserData();
  IsMask = false;
  DrawingInfo = TQVDrawingInfo{};
  DrawOuter = false;
  RotateCenterX = RotateCenterY = 0.5;
}

// The block is freed only when UserDataLen is positive. A pointer with length 0 is treated as not
// owned: it is dropped without being freed.
void TQVLayer::FreeUserData() {
  if (UserDataLen > 0) std::free(UserData);
  UserData = nullptr;
  UserDataLen = 0;
}

// Leaves the layer with no data when size is not positive, data is null or the allocation fails.
void TQVLayer::SetUserDataCopy(const void* data, int32_t size) {
  FreeUserData();
  if (size <= 0 || !data) return;
  void* block = std::malloc(static_cast<size_t>(size));
  if (!block) return;
  std::memcpy(block, data, static_cast<size_t>(size));
  UserData = block;
  UserDataLen = size;
}

// The layer takes ownership of mask and deletes the previous one. Passing the current pointer
// again is a no-op, so it is never deleted while still in use.
void TQVLayer::SetCachedLayerMask(TQVBitmap* mask) {
  if (mask == fCachedLayerMask) return;
  delete fCachedLayerMask;
  fCachedLayerMask = mask;
}

// Angle, rotation centre, GUID, FreeBitmapOnDestroy, the cached mask and DrawingInfo are not
// copied. Pixels are copied only when both layers have a bitmap. Group and selection go last,
// through their setters, so that the owner is notified. SetSelected does nothing unless the owner
// allows multi-select.
void TQVLayer::Assign(TQVLayer* source) {
  if (!source || source == this) return;
  fResizedWidth = source->fResizedWidth;
  fResizedHeight = source->fResizedHeight;
  if (Bitmap && source->Bitmap) Bitmap->Assign(source->Bitmap);
  Visible = source->Visible;
  VisibleBox = source->VisibleBox;
  Selectable = source->Selectable;
  Transparency = source->Transparency;
  Opacity = source->Opacity;
  SetPosX(source->PosX());
  SetPosY(source->PosY());
  ClientAreaBox = source->ClientAreaBox;
  Cropped = source->Cropped;
  Locked = source->Locked;
  Magnify = source->Magnify;
  Operation = source->Operation;
  // An owned block is duplicated, so that the two layers never free the same one.
  if (source->UserDataLen > 0) {
    SetUserDataCopy(source->UserData, source->UserDataLen);
  } else {
    FreeUserData();
    UserData = source->UserData;
    UserDataLen = source->UserDataLen;
  }
  ResampleFilter = source->ResampleFilter;
  UseResampleFilter = source->UseResampleFilter;
  Name = source->Name;
  IsMask = source->IsMask;
  DrawOuter = source->DrawOuter;
  AlphaEdgeFeathering = source->AlphaEdgeFeathering;
  SetGroupIndex(source->GroupIndex());
  SetSelected(source->Selected());
}

// Angle, rotation centre, ClientAreaBox and the cached mask stay with each layer. GUID and
// FreeBitmapOnDestroy are exchanged.
void TQVLayer::Swap(TQVLayer* other) {
  if (!other || other == this) return;
  std::swap(fResizedWidth, other->fResizedWidth);
  std::swap(fResizedHeight, other->fResizedHeight);
  std::swap(Visible, other->Visible);
  std::swap(VisibleBox, other->VisibleBox);
  std::swap(Selectable, other->Selectable);
  std::swap(Transparency, other->Transparency);
  std::swap(Opacity, other->Opacity);
  std::swap(fPosX, other->fPosX);
  std::swap(fPosY, other->fPosY);
  std::swap(Cropped, other->Cropped);
  std::swap(Locked, other->Locked);
  std::swap(Magnify, other->Magnify);
  std::swap(Operation, other->Operation);
  std::swap(UserData, other->UserData);
  std::swap(UserDataLen, other->UserDataLen);
  std::swap(ResampleFilter, other->ResampleFilter);
  std::swap(UseResampleFilter, other->UseResampleFilter);
  std::swap(Name, other->Name);
  std::swap(IsMask, other->IsMask);
  std::swap(DrawOuter, other->DrawOuter);
  std::swap(FreeBitmapOnDestroy, other->FreeBitmapOnDestroy);
  std::swap(GUID, other->GUID);
  std::swap(AlphaEdgeFeathering, other->AlphaEdgeFeathering);
  std::swap(fGroupIndex, other->fGroupIndex);
  std::swap(fSelected, other->fSelected);
  // The pixels move one way: other's image into this layer's bitmap object.
  if (Bitmap && other->Bitmap) other->Bitmap->SwitchTo(Bitmap);
  // If the owner's main bitmap pointer was other's bitmap object, it is redirected to this layer's
  // bitmap object, which now holds that image.
  if (fOwner && other->Bitmap && fOwner->fQVBitmap == other->Bitmap) fOwner->fQVBitmap = Bitmap;
}

// For example, 720 and -360 become 0, 30 is kept, and 360.5 is kept as 360.5 rather than reduced
// to 0.5.
void TQVLayer::SetRotate(double v) {
  // A whole number of turns is no rotation; a non-finite angle is none either.
  if (!std::isfinite(v) || (v == std::trunc(v) && std::fmod(v, 360.0) == 0)) v = 0;
  fRotate = v;
}

int32_t TQVLayer::PosX() const {
  return TruncInt32(fPosX);
}

int32_t TQVLayer::PosY() const {
  return TruncInt32(fPosY);
}

// A nonzero resized width always reports at least 1, even when it rounds to 0.
int32_t TQVLayer::Width() {
  if (fResizedWidth != 0) return std::max(1, RoundInt32(fResizedWidth));
  return Bitmap ? Bitmap->Width() : 0;
}

int32_t TQVLayer::Height() {
  if (fResizedHeight != 0) return std::max(1, RoundInt32(fResizedHeight));
  return Bitmap ? Bitmap->Height() : 0;
}

// In single-select mode fSelected is ignored: the owner's current layer is the one selected layer.
bool TQVLayer::Selected() {
  if (!fOwner) return false;
  if (fOwner->LayersAllowMultiSelect()) return fSelected;
  return fOwner->CurrentLayer() == this;
}

void TQVLayer::SetSelected(bool v) {
  if (!fOwner || !fOwner->LayersAllowMultiSelect() || v == fSelected) return;
  fSelected = v;
  fOwner->LayersBitmapChanged();
  fOwner->LayersUpdate(false);
}

// A selected layer pulls its whole group into the selection. An unselected one copies the
// selection of the group's first member in stack order. Because fGroupIndex is already set, that
// first member can be this layer itself, and then nothing changes.
void TQVLayer::SetGroupIndex(int32_t v) {
  fGroupIndex = v;
  if (!fOwner) return;
  if (v != 0) {
    if (fSelected) {
      fOwner->SelectByGroupIndex(v, true, false);
    } else {
      // Joining a selected group selects the layer.
      for (int32_t i = 0; i < fOwner->LayersCount(); ++i) {
        TQVLayer* first = fOwner->GetLayer(i);
        if (first->fGroupIndex != v) continue;
        if (first->Selected()) fSelected = true;
        break;
      }
    }
  }
  fOwner->LayersUpdate(false);
}

int32_t TQVLayer::GetIndex() {
  if (!fOwner) return -1;
  for (int32_t i = 0; i < fOwner->LayersCount(); ++i)
    if (fOwner->GetLayer(i) == this) return i;
  return -1;
}

// Only the layer directly above (index + 1) can act as this layer's mask, and only when it has
// IsMask set.
TQVLayer* TQVLayer::GetLayerMask() {
  const int32_t idx = GetIndex();
  if (idx < 0 || idx + 1 >= fOwner->LayersCount()) return nullptr;
  TQVLayer* above = fOwner->GetLayer(idx + 1);
  return above->IsMask ? above : nullptr;
}

// Removes the layer's zoomed offset, maps through the view, then scales from display width to
// bitmap width. Example: PosX 100 at zoom 200 gives a shift of 200 screen pixels. If the view then
// yields 120 and the layer is shown 300 wide from a 150-wide bitmap, the result is 60. The failure
// value 0 cannot be told apart from a real 0.
int32_t TQVLayer::ConvXScr2Bmp(int32_t screenX) {
  const TQVViewGeometry* view = fOwner ? fOwner->LayersGeometry() : nullptr;
  const int32_t w = Width();
  if (!view || w == 0 || !Bitmap) return 0;
  const int32_t shift = TruncInt32(static_cast<Extended>(PosX()) * view->ZoomX / 100);
  const int32_t x = view->XScr2Bmp(TruncInt32(static_cast<Extended>(screenX) - shift));
  return TruncInt32(static_cast<Extended>(x) * Bitmap->Width() / w);
}

int32_t TQVLayer::ConvYScr2Bmp(int32_t screenY) {
  const TQVViewGeometry* view = fOwner ? fOwner->LayersGeometry() : nullptr;
  const int32_t h = Height();
  if (!view || h == 0 || !Bitmap) return 0;
  const int32_t shift = TruncInt32(static_cast<Extended>(PosY()) * view->ZoomY / 100);
  const int32_t y = view->YScr2Bmp(TruncInt32(static_cast<Extended>(screenY) - shift));
  return TruncInt32(static_cast<Extended>(y) * Bitmap->Height() / h);
}

// The inverse of ConvXScr2Bmp: scales the bitmap coordinate to the layer's display width, maps
// through the view, then adds the zoomed offset.
int32_t TQVLayer::ConvXBmp2Scr(int32_t layerBitmapX) {
  const TQVViewGeometry* view = fOwner ? fOwner->LayersGeometry() : nullptr;
  if (!view || !Bitmap || Bitmap->Width() == 0) return 0;
  const int32_t x = TruncInt32(static_cast<Extended>(Width()) * layerBitmapX / Bitmap->Width());
  const int32_t shift = TruncInt32(static_cast<Extended>(PosX()) * view->ZoomX / 100);
  return TruncInt32(static_cast<Extended>(view->XBmp2Scr(x)) + shift);
}

int32_t TQVLayer::ConvYBmp2Scr(int32_t layerBitmapY) {
  const TQVViewGeometry* view = fOwner ? fOwner->LayersGeometry() : nullptr;
  if (!view || !Bitmap || Bitmap->Height() == 0) return 0;
  const int32_t y = TruncInt32(static_cast<Extended>(Height()) * layerBitmapY / Bitmap->Height());
  const int32_t shift = TruncInt32(static_cast<Extended>(PosY()) * view->ZoomY / 100);
  return TruncInt32(static_cast<Extended>(view->YBmp2Scr(y)) + shift);
}

// Unlike SetRotate, whole turns such as 360 are kept; only a non-finite angle becomes 0.
void TQVLayer::SetRotateStored(double v) {
  fRotate = std::isfinite(v) ? v : 0;
}
