/*
 * Attachment, undo and update members of TQuorvexProc. Each undo step snapshots the attached
 * bitmap into the undo store, and nothing is recorded while no bitmap is attached or AutoUndo is
 * off.
 */
#include "geometry/quorvex_proc.h"

#include "raster/bitmap.h"

TQuorvexProc::TQuorvexProc(TObject* owner) : fOwner(owner) {}

TQuorvexProc::~TQuorvexProc() = default;

void TQuorvexProc::SaveUndo(TQVUndoSource source, bool clearRedo) {
  if (clearRedo) fUndo.ClearRedo();
  SaveUndoCaptioned("Undo", source);
}

void TQuorvexProc::SaveUndoCaptioned(const std::string& caption, TQVUndoSource source) {
  if (fAttachedBitmap == nullptr) return;
  fUndo.Push(caption, fAttachedBitmap, source);
}

void TQuorvexProc::AutoSaveUndo(const std::string& caption) {
  if (AutoUndo) SaveUndoCaptioned(caption, qvuImage);
}

void TQuorvexProc::Update() {
  if (OnAttachedUpdate) OnAttachedUpdate();
}
