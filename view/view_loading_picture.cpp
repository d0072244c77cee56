// The picture shown while a file loads: drawn fitted to the client area, as Fit shows a
// picture of its shape, over the background, in place of the layers. The layers and every
// setting of the view stay as they are and take no input meanwhile, so that a load that is
// cancelled leaves nothing to undo.
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::ShowLoadingPicture(TQVBitmap* picture) {
  if (picture == fLoadingPicture) return;
  fLoadingPicture = picture;
  fBackBufferStale = true;
  fFullUpdateRequest = true;
  if (Handle()) Invalidate();
}

void TQuorvexView::ClearLoadingPicture() {
  if (fLoadingPicture == nullptr) return;
  fLoadingPicture = nullptr;
  fBackBufferStale = true;
  fFullUpdateRequest = true;
  if (Handle()) Invalidate();
}

TRect TQuorvexView::LoadingPictureRect() {
  if (fLoadingPicture == nullptr || fLoadingPicture->IsEmpty()) return Rect(0, 0, 0, 0);
  const int32_t pw = fLoadingPicture->Width(), ph = fLoadingPicture->Height();
  int32_t ex = 0, ey = 0;
  CalcEdges(ex, ey, true, true);
  const double zoom = std::min(FitZoom(Width() - 2.0 * ex, pw), FitZoom(Height() - 2.0 * ey, ph)) / 100;
  const int32_t w = std::max(1, TruncInt32(pw * zoom)), h = std::max(1, TruncInt32(ph * zoom));
  const int32_t x = (GetClientWidth() - w) / 2, y = (GetClientHeight() - h) / 2;
  return Rect(x, y, x + w, y + h);
}

void TQuorvexView::ComposeLoadingPicture(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline) {
  DrawBackgroundUnder(ABitmap, nullptr);
  const TRect place = LoadingPictureRect();
  if (place.IsEmpty()) return;
  fLoadingPicture->RenderToTQVBitmap(ABitmap, ABitmapScanline, nullptr, nullptr, nullptr, place.Left,
                                     place.Top, place.Width(), place.Height(), 0, 0,
                                     fLoadingPicture->Width(), fLoadingPicture->Height(),
                                     EnableAlphaChannel, false, 255, ZoomFilter, true, qvlNormal, 1.0);
}
