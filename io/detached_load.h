// A load of an image file run away from the I/O component that will show it: on a component
// of its own, with a copy of that component's options, into a bitmap of its own, on any
// thread. TakeInto then leaves the component as the same load would have left it: the
// parameters, the reason of a failure, the image, the update and the notifications of a
// finished load.
//
// The view's own files (layers and vector files) are read by the view itself; a detached
// load cannot stand in for those and says so (NeededTheView).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "io/io_attachment.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"

class TQVDetachedLoad : private TQVIOAttachment {
 public:
  // Copies `from`'s options and parameters; on from's thread.
  explicit TQVDetachedLoad(TQuorvexIO& from);
  ~TQVDetachedLoad() override;
  TQVDetachedLoad(const TQVDetachedLoad&) = delete;
  TQVDetachedLoad& operator=(const TQVDetachedLoad&) = delete;

  // The copy the load reads with; options may be changed before Load.
  TIOParams& Params() { return io_.Params(); }

  // LoadFromFile(fileName, checkUnknown) on the own component. An exception it raises is
  // kept for TakeInto.
  void Load(const std::string& fileName, bool checkUnknown);
  // Stops the load from any thread; its outcome then means nothing.
  void Cancel() { io_.Cancel(); }

  // What LoadFromFile returned.
  bool Loaded() const { return loaded_; }
  // The load raised (a file that cannot be opened).
  bool Raised() const { return static_cast<bool>(error_); }
  // The load reached one of the view's own file types, which only the view can read.
  bool NeededTheView() const { return neededView_; }
  // The image read (empty unless a read replaced it).
  TQVBitmap& Bitmap() { return bitmap_; }
  const std::string& LastError() const { return io_.LastError(); }

  // Leaves `io` as the load would have left it, on io's thread; raises what the load raised.
  void TakeInto(TQuorvexIO& io);

 private:
  TQVBitmap* IOTargetBitmap() override { return &bitmap_; }
  void IOUpdate() override {}
  bool IOPostMessage(uint32_t, intptr_t) override { return false; }
  bool IOHasParentWindow() override { return false; }
  void IOSetCurrentLayerPos(int32_t x, int32_t y) override;
  bool IOLoadOwnFile(const std::string& fileName, TIOFileType fileType) override;

  TQVBitmap bitmap_;
  TQuorvexIO io_;
  bool loaded_ = false;
  bool neededView_ = false;
  bool layerMoved_ = false;
  int32_t layerX_ = 0, layerY_ = 0;
  std::exception_ptr error_;
};
