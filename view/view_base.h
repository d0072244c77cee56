// TQVView: the base of the view controls. A custom control with a canvas that holds the
// background colour, the border style and the observers of bitmap changes; it introduces the
// operations on the working bitmap and the paint lock that the layered view implements.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/controls.h"
#include "view/view_types.h"

class TQVBitmap;
class TPlatformBitmap;

class TQVView : public TCustomControl {
 public:
  explicit TQVView(TWinControl* parent = nullptr);
  ~TQVView() override;

  TColor Background() const { return fBackground; }
  virtual void SetBackground(TColor value);

  TQVBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TQVBorderStyle value);
  // Sunken client edge (true) or a plain one-pixel border (false) with a single border.
  bool Ctl3D() const { return fCtl3D; }
  void SetCtl3D(bool value);
  // Width of the frame drawn around the client area, per side.
  int32_t BorderWidth() const;

  // The platform bitmap the working bitmap wraps, or null.
  virtual TPlatformBitmap* GetFBitmap() = 0;
  // The working bitmap: the current layer's.
  virtual TQVBitmap* GetQVBitmap() = 0;
  virtual TQVBitmap* GetAlphaChannel() = 0;
  virtual bool GetHasAlphaChannel() = 0;
  virtual void RemoveAlphaChannel(bool merge) = 0;

  // Counting paint lock: while held Paint copies nothing; the last UnLockPaint updates,
  // NPUnLockPaint only counts down.
  virtual void LockPaint() = 0;
  virtual int32_t UnLockPaint() = 0;
  virtual int32_t NPUnLockPaint() = 0;

  // Recompute and repaint.
  virtual void Update() = 0;
  // The image was replaced (after a load).
  virtual void ImageChange() = 0;

  // Observers of the working bitmap, identified by their owner.
  void RegisterBitmapChangeEvent(TObject* owner, TQVBitmapChangeEvent callback);
  void RemoveBitmapChangeEvent(TObject* owner);
  virtual void CallBitmapChangeEvents();

 protected:
  // Applies the border style to the window.
  void ApplyBorder();
  // Tells every observer that the view is going away; derived destructors call it first.
  void NotifyBitmapChangeObserversDestroying();

  TColor fBackground = clBtnFace;
  TQVBorderStyle fBorderStyle = bsSingle;
  bool fCtl3D = true;

 private:
  struct Observer {
    TObject* Owner;
    TQVBitmapChangeEvent Callback;
  };
  std::vector<Observer> fBitmapChangeObservers;
  bool fObserversToldDestroying = false;
};
