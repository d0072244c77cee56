#include <algorithm>

#include "view/quorvex_view.h"

namespace {

// Sets a flag for the lifetime of a scope, also when it is left by an exception.
class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TQuorvexView::Update() {
  if (fUpdateLockCount > 0) return;
  if (fLoading || fDestroying) {
    fUpdateReason = qvurDefault;
    return;
  }
  const bool outerUpdate = !fInsideUpdate;
  fInsideUpdate = true;
  try {
    // The blurred-image background follows the image and the client size.
    fLiveBackgroundStale = true;
    for (auto& layer : fLayers) layer->FreeCachedLayerMask();
    DoLayersSync();
    ApplyAutoZoom();
    // An alpha channel that no longer matches its bitmap becomes an opaque one of its size.
    if (fQVBitmap && fQVBitmap->HasAlphaChannel()) {
      TQVBitmap* alpha = fQVBitmap->AlphaChannelOpt();
      if (alpha->Width() != fQVBitmap->Width() || alpha->Height() != fQVBitmap->Height()) {
        alpha->Allocate(fQVBitmap->Width(), fQVBitmap->Height(), qv8g);
        alpha->Fill(255.0);
      }
    }
    if (Handle() && HasParentWindow()) UpdateScrollBars();
    UpdateLimits();
    // Keep the paint rectangle and table windows current, so conversions are right even
    // before the next paint.
    CalcPaintCoords();
    CreateCoordConvLUT();
    // A drag step changes only the layers it drags, at or above what the drag keeps.
    if (fDragStepFrom >= 0 && fDragStepFrom >= fUnderlay.Layers())
      fBackBufferStale = true;
    else
      MarkBackBufferStale();
    fDragStepFrom = -1;
    fFullUpdateRequest = true;
    if (HasParentWindow() && Handle() && !fBlockPaint && fUpdateInvalidates) Invalidate();
  } catch (...) {
    if (outerUpdate) fInsideUpdate = false;
    fUpdateReason = qvurDefault;
    throw;
  }
  if (outerUpdate) fInsideUpdate = false;
  fUpdateReason = qvurDefault;
}

void TQuorvexView::MarkBackBufferStale() {
  fBackBufferStale = true;
  ++fCompositionGeneration;
}

void TQuorvexView::UpdateNoPaint() {
  FlagGuard guard(fBlockPaint);
  Update();
}

void TQuorvexView::LockPaint() {
  ++fLockPaintCount;
}

int32_t TQuorvexView::UnLockPaint() {
  if (fLockPaintCount > 0) --fLockPaintCount;
  if (fLockPaintCount == 0) Update();
  return fLockPaintCount;
}

int32_t TQuorvexView::NPUnLockPaint() {
  if (fLockPaintCount > 0) --fLockPaintCount;
  return fLockPaintCount;
}

void TQuorvexView::LockUpdate() {
  ++fUpdateLockCount;
}

int32_t TQuorvexView::UnLockUpdate() {
  if (fUpdateLockCount > 0) --fUpdateLockCount;
  if (fUpdateLockCount == 0) Update();
  return fUpdateLockCount;
}

int32_t TQuorvexView::UnLockUpdateEx() {
  if (fUpdateLockCount > 0) --fUpdateLockCount;
  return fUpdateLockCount;
}

void TQuorvexView::ResetDelayZoomFilterStableValue() {
  if (DelayZoomFilter && ZoomFilter != rfNone && (fGeom.ZoomX != 100 || fGeom.ZoomY != 100))
    fDelayStable = DelayZoomTime;
  fDelayStable2 = 2;
}

void TQuorvexView::SetInteractionHint(const std::string& text, int32_t x, int32_t y,
                                      const std::string& minText) {
  fHintText = text;
  fHintX = x;
  fHintY = y;
  fHintMinText = minText;
}

void TQuorvexView::PaintNow() {
  if (!Handle() || !HasParentWindow()) return;
  Invalidate();
  Repaint();
}

void TQuorvexView::Resize() {
  TQVView::Resize();
  if (fInsideUpdate) return;
  fUpdateReason = qvurComponentStuffChanged;
  Update();
}
