// What the I/O component needs of a view: the bitmap to read into, a repaint after a load,
// and a way to post notifications to the view's own thread from worker threads. The view
// implements this interface, so the I/O library never depends on the view library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_types.h"

class TQVBitmap;
class TQuorvexIO;

// Messages posted by worker threads: update, progress (percentage in wParam), finish work.
inline constexpr uint32_t QV_MSG_IO_UPDATE = 8024;
inline constexpr uint32_t QV_MSG_IO_PROGRESS = 8027;
inline constexpr uint32_t QV_MSG_IO_FINISHWORK = 8028;

class TQVIOAttachment {
 public:
  virtual ~TQVIOAttachment();

  // The bitmap loads go into: for a layered view the current layer's bitmap.
  virtual TQVBitmap* IOTargetBitmap() = 0;
  // Called after a load on the view's thread: recompute, repaint, fire the image change.
  virtual void IOUpdate() = 0;
  // Posts one of the QV_MSG_IO_* messages to the view's thread; false when the view has
  // no window to post to (the caller then does nothing).
  virtual bool IOPostMessage(uint32_t msg, intptr_t wParam) = 0;

  // Optional services, with neutral defaults.
  // Whether the view has a parent window (notifications from workers are posted only then).
  virtual bool IOHasParentWindow() { return true; }
  // A GIF frame's position: moves the current layer of a layered view.
  virtual void IOSetCurrentLayerPos(int32_t x, int32_t y) { (void)x; (void)y; }
  // The view's own files (ioQVV, ioLYR, ioALL); false when the view cannot read them.
  virtual bool IOLoadOwnFile(const std::string& fileName, TIOFileType fileType) {
    (void)fileName; (void)fileType;
    return false;
  }
  // The resolution of the attached component's parameters changed.
  virtual void IOResolutionChanged(int32_t dpiX, int32_t dpiY) { (void)dpiX; (void)dpiY; }

  // Components attached to this view; the view's destructor detaches them.
  void IOAddListener(TQuorvexIO* io);
  void IORemoveListener(TQuorvexIO* io);

 private:
  std::vector<TQuorvexIO*> ioListeners_;
};
