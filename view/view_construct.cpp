/*
 * Builds and tears down the layered view and holds its simple properties. Geometry and display
 * setters store into fGeom or a flag and then call Update, so each change recomputes and repaints.
 * The processing component is created lazily and re-attached to the current working bitmap on
 * every request. Layout sizes come from the device-pixel size when painting off screen, and
 * otherwise from the window.
 */
#include <algorithm>

#include "geometry/quorvex_proc.h"
#include "platform/core/platform_bitmap.h"
#include "view/quorvex_view.h"

TQuorvexView::TQuorvexView(TWinControl* parent) : TQVView(parent) {
  // The stack made layer 0 around an empty working bitmap; the view keeps it in a platform
  // bitmap.
  if (fLegacyBitmap) fQVBitmap->SetLocation(qvTBitmap);
  InitMouseInteraction(parent != nullptr);
}

TQuorvexView::~TQuorvexView() {
  // Set before anything is released, so code run during the teardown can tell; observers are told
  // before the IO, the processing component and the layers go.
  fDestroying = true;
  NotifyBitmapChangeObserversDestroying();
  DestroyIO();
  fProc.reset();
  fLayers.clear();
  fQVBitmap = nullptr;
}

TQuorvexProc* TQuorvexView::Proc() {
  if (!fProc) {
    fProc = std::make_unique<TQuorvexProc>(this);
    fProc->OnAttachedUpdate = [this] { Update(); };
  }
  // Re-attached on every call, not only at creation, because the working bitmap is the current
  // layer's and can change between calls.
  fProc->SetAttachedBitmap(fQVBitmap);
  return fProc.get();
}

TPlatformBitmap* TQuorvexView::GetFBitmap() {
  // Only a legacy-mode bitmap stored as a platform bitmap has one to return; every other case
  // gives null.
  if (!fLegacyBitmap || !fQVBitmap || fQVBitmap->Location() != qvTBitmap) return nullptr;
  return fQVBitmap->VclBitmap();
}

TQVBitmap* TQuorvexView::GetQVBitmap() {
  return fQVBitmap;
}

TQVBitmap* TQuorvexView::GetAlphaChannel() {
  return fQVBitmap ? fQVBitmap->AlphaChannel() : nullptr;
}

bool TQuorvexView::GetHasAlphaChannel() {
  return fQVBitmap && fQVBitmap->HasAlphaChannel();
}

void TQuorvexView::RemoveAlphaChannel(bool merge) {
  if (!fQVBitmap) return;
  // The background colour is passed along for the merge.
  fQVBitmap->RemoveAlphaChannel(merge, fBackground);
  Update();
}

void TQuorvexView::SetLegacyBitmap(bool value) {
  if (value == fLegacyBitmap) return;
  fLegacyBitmap = value;
  // The image moves between the platform bitmap and ordinary storage.
  if (fQVBitmap && !fQVBitmap->IsVirtual()) fQVBitmap->SetLocation(value ? qvTBitmap : qvFile);
  Update();
}

void TQuorvexView::Clear() {
  ClearWorkingBitmap();
}

bool TQuorvexView::GetIsEmpty() {
  return !fQVBitmap || fQVBitmap->IsEmpty();
}

bool TQuorvexView::GetIsEmpty2() {
  // Also treats an image of at most 1x1 pixels as empty, e.g. a 1x1 placeholder.
  return GetIsEmpty() || (fQVBitmap->Width() <= 1 && fQVBitmap->Height() <= 1);
}

void TQuorvexView::ImageChange() {
  if (OnImageChange) OnImageChange(this);
}

void TQuorvexView::BeginLoading() {
  fLoading = true;
}

void TQuorvexView::Loaded() {
  fLoading = false;
  Update();
}

void TQuorvexView::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TQVView::SetBounds(left, top, width, height);
  // While the form description is read, the view holds an image of its own size in its
  // background colour; at run time the image is left alone.
  if (fLoading && fQVBitmap && width > 0 && height > 0) {
    // An image with no pixel format yet gets 24-bit RGB; an existing format is kept.
    const TQVPixelFormat format =
        fQVBitmap->PixelFormat() == qvnull ? qv24RGB : fQVBitmap->PixelFormat();
    // Reallocates only when size or format differ, so a repeated SetBounds with the same size
    // keeps the storage; Clear then fills it.
    if (fQVBitmap->Width() != width || fQVBitmap->Height() != height ||
        fQVBitmap->PixelFormat() != format)
      fQVBitmap->Allocate(width, height, format);
    Clear();
  }
}

void TQuorvexView::SetImageHorizAlignment(TQVHAlign value) {
  fGeom.HorizAlignment = value;
  Update();
}

void TQuorvexView::SetImageVertAlignment(TQVVAlign value) {
  fGeom.VertAlignment = value;
  Update();
}

bool TQuorvexView::Center() const {
  return fGeom.HorizAlignment == qvhCenter && fGeom.VertAlignment == qvvCenter;
}

// False resets to left/top, not to whatever alignments were held before.
void TQuorvexView::SetCenter(bool value) {
  fGeom.HorizAlignment = value ? qvhCenter : qvhLeft;
  fGeom.VertAlignment = value ? qvvCenter : qvvTop;
  Update();
}

void TQuorvexView::SetAutoFit(bool value) {
  fAutoFit = value;
  Update();
}

void TQuorvexView::SetAutoStretch(bool value) {
  fAutoStretch = value;
  Update();
}

void TQuorvexView::SetAutoShrink(bool value) {
  fAutoShrink = value;
  Update();
}

void TQuorvexView::SetOffScreenPaint(bool value) {
  fOffScreenPaint = value;
  Update();
}

void TQuorvexView::SetSelectionOptions(TQVSelectionOptions value) {
  fSelectionOptions = value;
  // The reason is set before Update so the repaint knows it was caused by a selection-option
  // change.
  fUpdateReason = qvurSelectionChanged;
  Update();
}

int32_t TQuorvexView::GetClientWidth() {
  if (fOffScreenPaint) return DeviceLength(Width());
  if (HasParentWindow() && Handle()) return ClientWidth();
  // Without a parent or a window handle there is no client area yet; 50 serves as the layout size.
  return 50;
}

int32_t TQuorvexView::GetClientHeight() {
  if (fOffScreenPaint) return DeviceLength(Height());
  if (HasParentWindow() && Handle()) return ClientHeight();
  return 50;
}

int32_t TQuorvexView::FullWidth() {
  // Off screen, the full size equals the client size, both the control's size in device pixels.
  return fOffScreenPaint ? DeviceLength(Width()) : OuterWidth();
}

int32_t TQuorvexView::FullHeight() {
  return fOffScreenPaint ? DeviceLength(Height()) : OuterHeight();
}

bool TQuorvexView::HasParentWindow() {
  return Parent() != nullptr;
}

TQVViewportSize TQuorvexView::ViewportSize() {
  // Client sizes first, then full sizes.
  return TQVViewportSize{GetClientWidth(), GetClientHeight(), FullWidth(), FullHeight()};
}
