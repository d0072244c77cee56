/*
 * Runs a load on a private TQuorvexIO whose attachment is this object. The read therefore lands in
 * bitmap_, layer moves and own-file requests are recorded instead of acted on, and updates are
 * dropped. TakeInto then copies the results back to the real component.
 */
#include "io/detached_load.h"

#include <utility>

#include "io/reader_entry.h"

TQVDetachedLoad::TQVDetachedLoad(TQuorvexIO& from) {
  io_.SetAttachedQuorvex(this);
  io_.Params().AssignKeepingOwner(from.Params());
  io_.StreamHeaders = from.StreamHeaders;
  io_.AutoAdjustDPI = from.AutoAdjustDPI;
  io_.FilteredAdjustDPI = from.FilteredAdjustDPI;
  io_.Background = from.Background;
  // What readers keep from one load to the next (a GIF's last canvas) travels with the load.
  io_.fReaderStates = std::move(from.fReaderStates);
}

TQVDetachedLoad::~TQVDetachedLoad() {
  // io_ outlives this body, so it is detached first and cannot call into an attachment that is
  // being destroyed.
  io_.SetAttachedQuorvex(nullptr);
}

void TQVDetachedLoad::Load(const std::string& fileName, bool checkUnknown) {
  try {
    loaded_ = io_.LoadFromFile(fileName, checkUnknown);
  } catch (...) {
    loaded_ = false;
    error_ = std::current_exception();
  }
}

void TQVDetachedLoad::IOSetCurrentLayerPos(int32_t x, int32_t y) {
  layerMoved_ = true;
  layerX_ = x;
  layerY_ = y;
}

bool TQVDetachedLoad::IOLoadOwnFile(const std::string&, TIOFileType) {
  neededView_ = true;
  // The file is not read; neededView_ records why.
  return false;
}

void TQVDetachedLoad::TakeInto(TQuorvexIO& io) {
  io.Params().AssignKeepingOwner(io_.Params());
  if (TQVIOAttachment* view = io.AttachedQuorvex())
    view->IOResolutionChanged(io.Params().DpiX(), io.Params().DpiY());
  io.Background = io_.Background;
  io.fLastError = io_.fLastError;
  io.fAborting.store(io_.fAborting.load());
  io.fReaderStates = std::move(io_.fReaderStates);
  // Parameters, error text, abort flag and reader state are copied before the rethrow, so a load
  // that raised still leaves them set.
  if (error_) std::rethrow_exception(error_);
  if (loaded_) {
    if (layerMoved_ && io.AttachedQuorvex() != nullptr)
      io.AttachedQuorvex()->IOSetCurrentLayerPos(layerX_, layerY_);
    // A successful read of an empty image leaves the target as it was.
    if (!bitmap_.IsEmpty() && io.QVBitmap() != nullptr) QVReplaceImage(bitmap_, *io.QVBitmap());
    io.Update();
    if (io.QVBitmap() != nullptr) io.QVBitmap()->SetModified(false);
  }
  io.DoFinishWork();
}
