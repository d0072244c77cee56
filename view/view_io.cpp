// The I/O component of the view, created on first use, and what it asks of the view.
#include "io/quorvex_io.h"
#include "view/quorvex_view.h"

// Created on the first call and wired to the view's progress and finish handlers at that moment;
// handlers assigned later are not copied to an existing component.
TQuorvexIO* TQuorvexView::IO() {
  if (!fIO) {
    fIO = new TQuorvexIO(this);
    fIO->SetAttachedQuorvex(this);
    fIO->OnProgress = OnProgress;
    fIO->OnFinishWork = OnFinishWork;
  }
  return fIO;
}

void TQuorvexView::DestroyIO() {
  delete fIO;
  fIO = nullptr;
}

TQVBitmap* TQuorvexView::IOTargetBitmap() {
  return fQVBitmap;
}

// Repaints first, then announces the replaced image.
void TQuorvexView::IOUpdate() {
  Update();
  ImageChange();
}

bool TQuorvexView::IOPostMessage(uint32_t msg, intptr_t wParam) {
  // Without a window handle there is nowhere to post, and the caller gets false.
  if (!Handle()) return false;
  PostMessage(msg, wParam, 0);
  return true;
}

bool TQuorvexView::IOHasParentWindow() {
  return HasParentWindow();
}

void TQuorvexView::IOSetCurrentLayerPos(int32_t x, int32_t y) {
  if (TQVLayer* layer = CurrentLayer()) {
    layer->SetPosX(x);
    layer->SetPosY(y);
  }
}

bool TQuorvexView::IOLoadOwnFile(const std::string& fileName, TIOFileType fileType) {
  if (fileType == ioLYR) return LayersLoadFromFile(fileName);
  return false;
}

void TQuorvexView::HandleMessage(uint32_t msg, intptr_t wParam, intptr_t lParam) {
  // Base handling comes first; then the messages posted through IOPostMessage become an update or
  // the view's progress and finish events.
  TQVView::HandleMessage(msg, wParam, lParam);
  switch (msg) {
    case QV_MSG_IO_UPDATE:
      Update();
      break;
    case QV_MSG_IO_PROGRESS:
      if (OnProgress) OnProgress(this, static_cast<int32_t>(wParam));
      break;
    case QV_MSG_IO_FINISHWORK:
      if (OnFinishWork) OnFinishWork(this);
      break;
    default:
      break;
  }
}

int32_t TQuorvexView::LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY) {
  const int32_t idx = LayersAdd();
  // Loading by extension, then by content, into the new layer's bitmap.
  IO()->LoadFromFile(FileName, true);
  if (TQVLayer* layer = CurrentLayer()) {
    layer->SetPosX(PosX);
    layer->SetPosY(PosY);
  }
  return idx;
}
