// TQVBitmap: construction, size and format queries, palette, alpha channel, notification.
#include "raster/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/core/platform_bitmap.h"
#include "raster/storage.h"

// The other constructors delegate here first, so each one starts with the default minimum file
// size and an sRGB display profile.
TQVBitmap::TQVBitmap() {
  fMinFileSize = QVDefaultMinFileSize();
  DisplayProfile.SetSRGB();
}

TQVBitmap::TQVBitmap(int32_t width, int32_t height, TQVPixelFormat format) : TQVBitmap() {
  Allocate(width, height, format);
  // A bitmap that has just been built starts unmodified, whatever Allocate or Assign set.
  fModified = false;
}

TQVBitmap::TQVBitmap(TQVBitmap* source) : TQVBitmap() {
  Assign(source);
  fModified = false;
}

TQVBitmap::TQVBitmap(TQVBitmap* source, const TRect& rect) : TQVBitmap() {
  // The rectangle is inclusive: Left 10 and Right 19 give a width of 10.
  const int32_t width = rect.Right - rect.Left + 1;
  const int32_t height = rect.Bottom - rect.Top + 1;
  if (source && Allocate(width, height, source->PixelFormat())) {
    source->CopyPaletteTo(this);
    source->CopyRectTo(this, rect.Left, rect.Top, 0, 0, width, height);
    // An alpha channel is copied only when the source already has one. AlphaChannel() first makes
    // an opaque channel of the new size, the copy overwrites it, and SyncFull recomputes fFull.
    if (TQVBitmap* alpha = source->AlphaChannelOpt()) {
      TQVBitmap* mine = AlphaChannel();
      alpha->CopyRectTo(mine, rect.Left, rect.Top, 0, 0, width, height);
      mine->SyncFull();
    }
  }
  fModified = false;
}

TQVBitmap::~TQVBitmap() { FreeImage(true); }

int32_t TQVBitmap::GetBitCount() {
  // Each getter calls SyncPlatformBitmap before reading its cached field.
  SyncPlatformBitmap();
  return fBitCount;
}

int32_t TQVBitmap::GetHeight() {
  SyncPlatformBitmap();
  return fHeight;
}

int32_t TQVBitmap::GetWidth() {
  SyncPlatformBitmap();
  return fWidth;
}

TQVPixelFormat TQVBitmap::GetPixelFormat() {
  SyncPlatformBitmap();
  return fPixelFormat;
}

int64_t TQVBitmap::GetRowLen() {
  SyncPlatformBitmap();
  return fRowLen;
}

int32_t TQVBitmap::ChannelCount() {
  SyncPlatformBitmap();
  return fChannelCount;
}

bool TQVBitmap::IsEmpty() {
  SyncPlatformBitmap();
  return fWidth == 0 || fHeight == 0 || fRowLen == 0 || fBitCount == 0;
}

void TQVBitmap::SetWidth(int32_t value) {
  value = std::max(value, 0);
  SyncPlatformBitmap();
  // A virtual bitmap, or an unchanged width, only records the value; the storage is not touched.
  if (GetIsVirtual() || value == fWidth) {
    fWidth = value;
    return;
  }
  // A width of 0 frees the pixels and the alpha but keeps the height across FreeImage.
  if (value == 0) {
    const int32_t height = fHeight;
    FreeImage(true);
    fHeight = height;
    return;
  }
  // Without a format or a height there are no pixels to resize, so only the width is recorded.
  if (fPixelFormat == qvnull || fHeight == 0) {
    fWidth = value;
    return;
  }
  ResizeStorage(value, fHeight);
}

// Mirrors SetWidth with the roles of width and height swapped.
void TQVBitmap::SetHeight(int32_t value) {
  value = std::max(value, 0);
  SyncPlatformBitmap();
  if (GetIsVirtual() || value == fHeight) {
    fHeight = value;
    return;
  }
  if (value == 0) {
    const int32_t width = fWidth;
    FreeImage(true);
    fWidth = width;
    return;
  }
  if (fPixelFormat == qvnull || fWidth == 0) {
    fHeight = value;
    return;
  }
  ResizeStorage(fWidth, value);
}

// ---------------------------------------------------------------------------
// Palette

TRGB* TQVBitmap::GetPaletteBuffer() {
  SyncPlatformBitmap();
  return fPalette.empty() ? nullptr : fPalette.data();
}

TRGB TQVBitmap::GetPalette(int32_t index) {
  SyncPlatformBitmap();
  // Out-of-range indices read as black, and SetPalette ignores them.
  if (index < 0 || index >= static_cast<int32_t>(fPalette.size())) return TRGB{0, 0, 0};
  return fPalette[static_cast<size_t>(index)];
}

void TQVBitmap::SetPalette(int32_t index, const TRGB& value) {
  SyncPlatformBitmap();
  if (index < 0 || index >= static_cast<int32_t>(fPalette.size())) return;
  fPalette[static_cast<size_t>(index)] = value;
  // A platform bitmap's colour table is updated as well, in blue-green-red order with 0 in the
  // fourth byte.
  if (fLocation == qvTBitmap && fVclBitmap)
    fVclBitmap->SetColorTableEntry(index, TRGBQuad{value.b, value.g, value.r, 0});
}

int32_t TQVBitmap::GetPaletteLen() {
  SyncPlatformBitmap();
  return static_cast<int32_t>(fPalette.size());
}

int32_t TQVBitmap::GetPaletteUsed() { return fPaletteUsed; }

void TQVBitmap::SetPaletteUsed(int32_t value) { fPaletteUsed = value; }

void TQVBitmap::CopyPaletteTo(TQVBaseBitmap* dest) {
  auto* target = dynamic_cast<TQVBitmap*>(dest);
  if (!target || target == this) return;
  // Only the common prefix is copied, for example 16 entries from 256 into 16, and the target's
  // palette length stays the same.
  const int32_t count = std::min(GetPaletteLen(), target->GetPaletteLen());
  for (int32_t i = 0; i < count; ++i) target->SetPalette(i, fPalette[static_cast<size_t>(i)]);
  target->fPaletteUsed = fPaletteUsed;
}

// ---------------------------------------------------------------------------
// Alpha channel

TQVBitmap* TQVBitmap::AlphaChannel() {
  // An alpha bitmap never gets an alpha channel of its own.
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel) {
    auto alpha = std::make_unique<TQVBitmap>();
    alpha->fIsAlpha = true;
    alpha->fLocation = fLocation == qvTBitmap ? qvMemory : fLocation;
    alpha->fMinFileSize = fMinFileSize;
    alpha->fMemoryAllocator = fMemoryAllocator;
    // The channel is 8-bit grey at the image's size and filled opaque; an empty image gets an
    // empty channel.
    if (!IsEmpty() && alpha->Allocate(fWidth, fHeight, qv8g)) alpha->Fill(255);
    alpha->fModified = false;
    fAlphaChannel = std::move(alpha);
  }
  return fAlphaChannel.get();
}

void TQVBitmap::ReplaceAlphaChannel(TQVBitmap* alpha) {
  // Without this check, reset would delete the very channel it is about to keep.
  if (alpha == fAlphaChannel.get()) return;
  fAlphaChannel.reset(alpha);
  if (alpha) {
    alpha->fIsAlpha = true;
    // The new channel loses any alpha of its own, so alpha stays one level deep.
    alpha->fAlphaChannel.reset();
  }
}

// The pointer becomes null, so a later AlphaChannel() builds a fresh opaque channel.
TQVBitmap* TQVBitmap::DetachAlphaChannel() { return fAlphaChannel.release(); }

void TQVBitmap::SyncFull() {
  SyncPlatformBitmap();
  if (IsEmpty()) {
    fFull = false;
    return;
  }
  // Padding is not examined: rows are counted with byte alignment.
  const size_t bytes = static_cast<size_t>(QVBitmapRowLen(fWidth, fBitCount, 8));
  const TQVDataAccess saved = Access;
  // Rows are fetched with read-only access, and the caller's access set is restored afterwards.
  Access = {qvdRead};
  bool full = true;
  for (int32_t y = 0; y < fHeight && full; ++y) {
    const auto* row = static_cast<const uint8_t*>(GetScanLine(y));
    // A whole row at a time: without an exit inside, the loop runs in vectors.
    uint8_t all = 255;
    for (size_t i = 0; i < bytes; ++i) all &= row[i];
    // The scan stops after the first row that holds a byte other than 255.
    full = all == 255;
  }
  Access = saved;
  fFull = full;
}

// ---------------------------------------------------------------------------
// Notification and copies of the settings that travel with an image

void TQVBitmap::Changed() {
  fModified = true;
  // SetModified(true) goes through here and fires OnChanged, while false only clears the flag.
  if (OnChanged) OnChanged(this);
}

void TQVBitmap::SetModified(bool value) {
  if (value)
    Changed();
  else
    fModified = false;
}

void TQVBitmap::CopyAdjustmentsFrom(const TQVBitmap& source) {
  // DefaultDitherMethod and AdjustmentsMask are not copied.
  BlackValue = source.BlackValue;
  WhiteValue = source.WhiteValue;
  std::copy(std::begin(source.ChannelOffset), std::end(source.ChannelOffset), std::begin(ChannelOffset));
  EnableChannelOffset = source.EnableChannelOffset;
  Contrast = source.Contrast;
}

void TQVColorProfile::LoadFromBuffer(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A null pointer loads an empty profile whatever the size; a loaded profile is no longer marked
  // sRGB.
  data_.assign(bytes, bytes + (bytes ? size : 0));
  srgb_ = false;
}
