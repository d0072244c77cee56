// The multi-image view of the open dialog's preview: the frames of a multi-frame file as a
// horizontal strip of thumbnails, loaded when first drawn, with one frame selected and a
// playback that steps through the frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/controls.h"
#include "raster/bitmap.h"

class TQVFrameStrip : public TCustomControl {
 public:
  // Loads frame `index` into the bitmap; false when it cannot be read.
  using TFrameLoader = std::function<bool(int32_t index, TQVBitmap& frame)>;

  explicit TQVFrameStrip(TWinControl* parent);
  ~TQVFrameStrip() override;

  // Forgets every frame (and stops playing).
  void Clear();
  // count frames, read through loader when first needed.
  void SetFrames(int32_t count, TFrameLoader loader);
  int32_t FrameCount() const { return static_cast<int32_t>(fFrames.size()); }

  int32_t SelectedFrame() const { return fSelected; }
  // Selects a frame (clamped), scrolls it into view and fires OnSelectFrame.
  void SetSelectedFrame(int32_t index);
  TNotifyEvent OnSelectFrame;

  // Thumbnail cell size and the border around each thumbnail, in logical pixels (the strip
  // measures its client area, and draws, in device pixels).
  int32_t ThumbWidth = 175, ThumbHeight = 189, ThumbBorder = 4;
  TColor Background = clBtnFace;

  // Playback: one frame after the other, wrapping around.
  bool Playing() const { return fPlaying; }
  void SetPlaying(bool playing);
  int32_t PlayIntervalMs = 100;

  // The frame at client pixel x (-1 outside every cell).
  int32_t FrameAt(int32_t x, int32_t y) const;
  // The loaded frame (loading it now when needed); nullptr when it cannot be read.
  TQVBitmap* Frame(int32_t index);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void HScroll(TScrollCode code, int32_t pos) override;
  void TimerEvent(int32_t id) override;
  void Resize() override;

 private:
  struct TFrameCell {
    bool tried = false;
    std::unique_ptr<TQVBitmap> frame;  // the frame as read
    std::unique_ptr<TQVBitmap> thumb;  // scaled to the cell, 24 bits
    int32_t thumbW = 0, thumbH = 0;
  };
  // In client pixels.
  int32_t CellWidth() const { return DeviceLength(ThumbWidth) + 2 * DeviceLength(ThumbBorder); }
  TQVBitmap* Thumb(int32_t index, int32_t width, int32_t height);
  void UpdateBar();
  void ScrollTo(int32_t pos);

  std::vector<TFrameCell> fFrames;
  TFrameLoader fLoader;
  int32_t fSelected = -1;
  int32_t fScroll = 0;
  bool fPlaying = false;
};
