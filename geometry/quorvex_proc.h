// TQuorvexProc: the processing component. It works on one attached bitmap at a time
// (rotation, resampling, cropping), records an undo step before each change while AutoUndo
// is on, and tells whoever attached it (the view) to update afterwards.
//
// Members are defined one operation per file: quorvex_proc.cpp (attachment, undo),
// quorvex_proc_resample.cpp, quorvex_proc_rotate.cpp, quorvex_proc_crop.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/undo_store.h"
#include "base/qvtypes.h"

class TQVBitmap;

class TQuorvexProc : public TObject {
 public:
  explicit TQuorvexProc(TObject* owner = nullptr);
  ~TQuorvexProc() override;
  TQuorvexProc(const TQuorvexProc&) = delete;
  TQuorvexProc& operator=(const TQuorvexProc&) = delete;

  TObject* Owner() const { return fOwner; }

  // The bitmap operations work on (not owned); none detaches.
  TQVBitmap* AttachedBitmap() const { return fAttachedBitmap; }
  void SetAttachedBitmap(TQVBitmap* bitmap) { fAttachedBitmap = bitmap; }
  // Called after an operation changed the attached bitmap (the view repaints).
  std::function<void()> OnAttachedUpdate;

  // Record an undo step before every change (on by default).
  bool AutoUndo = true;
  // Colour of uncovered pixels when an operation passes -1 as its background.
  TColor Background = clBlack;
  TProgressEvent OnProgress;

  // --- undo
  TQVUndoStore& UndoStore() { return fUndo; }
  // Snapshot of the attached bitmap under the last operation's name (or "Undo").
  void SaveUndo(TQVUndoSource source = qvuImage, bool clearRedo = true);
  void SaveUndoCaptioned(const std::string& caption, TQVUndoSource source = qvuImage);
  // The step every operation records before changing the bitmap, when AutoUndo is on.
  void AutoSaveUndo(const std::string& caption);

  // --- resampling (quorvex_proc_resample.cpp)
  // Resamples the attached bitmap to the new size (dimensions adjusted as
  // _QVAdjustResampleDimensions does); nothing for an empty bitmap or an unchanged size.
  void Resample(int32_t newWidth, int32_t newHeight, bool maintainAspectRatio = false,
                TResampleFilter filter = rfFastLinear);
  // Resamples the attached bitmap into `target`, leaving the attached bitmap unchanged.
  void ResampleTo(TQVBitmap* target, int32_t newWidth, int32_t newHeight,
                  bool maintainAspectRatio = false, TResampleFilter filter = rfFastLinear);

  // --- rotation (quorvex_proc_rotate.cpp)
  // Rotates the attached bitmap and its alpha channel by Angle degrees (counter-clockwise)
  // onto the rotated bounding box; BackgroundColor -1 means Background. Nothing for angle 0,
  // an angle that is not finite or no attached bitmap.
  void Rotate(double Angle, TQVAntialiasMode AntiAliasMode = qvrFast, TColor BackgroundColor = -1);
  // qvrNone when AntiAlias is false.
  void Rotate(double Angle, bool AntiAlias, TQVAntialiasMode AntiAliasMode,
              TColor BackgroundColor = -1);

  // --- cropping (quorvex_proc_crop.cpp)
  // Crops the attached bitmap (and its alpha channel) to the inclusive rectangle, cut to the
  // image first. Nothing for an inverted rectangle or the whole image.
  void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Crop(const TRect& rect);
  // Crops to the visible area (QVGetVisibleArea), without recording an undo step; nothing
  // when no pixel is visible.
  void CropTransparentBorder();

  // Calls OnAttachedUpdate when assigned.
  void Update();

 private:
  TObject* fOwner;
  TQVBitmap* fAttachedBitmap = nullptr;
  TQVUndoStore fUndo;
};
