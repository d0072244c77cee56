// Handing a whole image to another bitmap, and the stack of saved states around
// temporary changes.
#include <memory>
#include <utility>

#include "raster/bitmap.h"

// Moves storage, both callbacks, the virtual provider, the colour profile and the modified flag
// into target, and this bitmap is left without them. Both row buffers are emptied. A null target
// or this bitmap itself does nothing.
void TQVBitmap::SwitchTo(TQVBitmap* target) {
  if (!target || target == this) return;
  MoveStorageTo(target);
  target->OnRenderVirtualPixel = std::move(OnRenderVirtualPixel);
  OnRenderVirtualPixel = nullptr;
  target->fVirtualBitmapProvider = std::move(fVirtualBitmapProvider);
  target->fRowBuffer.clear();
  target->OnChanged = std::move(OnChanged);
  OnChanged = nullptr;
  target->ColorProfile = ColorProfile;
  ColorProfile.Clear();
  target->fModified = fModified;
  fModified = false;
  fRowBuffer.clear();
}

// Saved states form a stack: each call pushes a full copy with the callbacks and modified flag,
// and RestoreState pops the most recent one.
void TQVBitmap::SaveState() {
  auto saved = std::make_unique<TQVBitmap>();
  saved->Assign(this);
  saved->OnChanged = OnChanged;
  saved->OnRenderVirtualPixel = OnRenderVirtualPixel;
  saved->fModified = fModified;
  fSavedStates.push_back(std::move(saved));
}

void TQVBitmap::RestoreState() {
  if (fSavedStates.empty()) return;
  std::unique_ptr<TQVBitmap> saved = std::move(fSavedStates.back());
  fSavedStates.pop_back();
  // The live provider is held aside because SwitchTo overwrites it with the saved copy's, and it
  // is put back afterwards.
  std::unique_ptr<TQVVirtualBitmapProvider> provider = std::move(fVirtualBitmapProvider);
  // Adjustments and dither method are read from saved before SwitchTo moves its contents out.
  CopyAdjustmentsFrom(*saved);
  DefaultDitherMethod = saved->DefaultDitherMethod;
  saved->SwitchTo(this);
  fVirtualBitmapProvider = std::move(provider);
}
