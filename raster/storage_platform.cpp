// The platform-bitmap location: rows live in a platform bitmap (our memory DIB) that the
// windowing layer can draw on. Only 1-, 8-, 24- and 32-bit images fit there; 16-bit grey is
// kept as 8-bit grey. Size and format are re-read whenever the platform bitmap changed
// underneath (someone drew on it or resized it through the platform).
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/canvas.h"
#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/storage.h"

// Every format other than 1-, 8- and 32-bit maps to 24-bit, qv16g included; AllocateStorage turns
// qv16g into qv8g and CopyToTBitmap converts before asking.
TPlatformPixelFormat QVPlatformFormatOf(TQVPixelFormat format) {
  switch (format) {
    case qv1g: return pf1bit;
    case qv8p:
    case qv8g: return pf8bit;
    case qv32RGB: return pf32bit;
    default: return pf24bit;
  }
}

namespace {

// Returns nullptr for formats the platform can take; a message is thrown in AllocatePlatformBitmap
// and caught there as a failed allocation.
const char* RefusalFor(TQVPixelFormat format) {
  switch (format) {
    case qv32f:
      return "qv32f pixel format not allowed when Location=qvTBitmap Please set TQuorvexView.LegacyBitmap=false.";
    case qvCMYK:
      return "qvCMYK pixel format not allowed when Location=qvTBitmap Please set TQuorvexView.LegacyBitmap=false.";
    case qv48RGB:
      return "qvRGB48 pixel format not allowed when Location=qvTBitmap Please set TQuorvexView.LegacyBitmap=false.";
    case qvCIELab:
      return "qvCIELab pixel format not allowed when Location=qvTBitmap Please set TQuorvexView.LegacyBitmap=false.";
    default: return nullptr;
  }
}

// Entry i must be grey level i for every entry: a table {0,0,0}, {1,1,1} is a ramp, a
// black-and-white table {0,0,0}, {255,255,255} is not, and an empty table counts as one.
bool IsGreyRamp(const TPlatformBitmap& bitmap) {
  const TRGBQuad* table = bitmap.ColorTable();
  for (int i = 0; i < bitmap.ColorTableSize(); ++i)
    if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i) return false;
  return true;
}

void LoadGreyTable(TPlatformBitmap& bitmap) {
  TRGBQuad grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  bitmap.SetColorTable(grey, 256);
}

}  // namespace

bool QVPlatformHoldsAsStored(TQVPixelFormat format) {
  return format == qv1g || format == qv8p || format == qv8g || format == qv24RGB || format == qv32RGB;
}

bool TQVBitmap::AllocatePlatformBitmap(int64_t size) {
  const int64_t memory = QVTotalPhysicalMemory();
  // Unknown physical memory (-1) lets the request through.
  if (memory >= 0 && memory < size) return false;
  std::unique_ptr<TPlatformBitmap> created;
  try {
    if (const char* refusal = RefusalFor(fPixelFormat)) throw EQVException(refusal);
    TPlatformBitmap* bitmap = fVclBitmap;
    if (!bitmap) {
      created = std::make_unique<TPlatformBitmap>();
      bitmap = created.get();
    }
    // Shrink first so the old pixels are not converted or kept needlessly.
    bitmap->SetSize(1, 1);
    bitmap->SetPixelFormat(pfDevice);
    bitmap->SetPixelFormat(QVPlatformFormatOf(fPixelFormat));
    bitmap->SetSize(fWidth, fHeight);
    if (fPixelFormat == qv8g) LoadGreyTable(*bitmap);
    // The colour table always mirrors the palette.
    if (fPixelFormat == qv8p) {
      TRGBQuad table[256];
      // TRGBQuad holds blue, green, red, so each palette entry is reordered; the palette has 256
      // entries because AllocateStorage assigned them before calling.
      for (int i = 0; i < 256; ++i) table[i] = TRGBQuad{fPalette[i].b, fPalette[i].g, fPalette[i].r, 0};
      bitmap->SetColorTable(table, 256);
    }
    // Only a bitmap created here becomes owned; an existing one keeps its ownership flag.
    if (created) {
      fVclBitmap = created.release();
      fOwnsVclBitmap = true;
    }
  } catch (...) {
    // The refusals and any platform failure end here as a failed allocation.
    return false;
  }
  // The row table caches one pointer per row and records the generation, so later changes made
  // through the platform are noticed.
  BuildPlatformRowTable();
  return true;
}

void TQVBitmap::BuildPlatformRowTable() {
  // The table follows the platform bitmap's own height, not fHeight.
  fVclRows.resize(static_cast<size_t>(fVclBitmap->Height()));
  for (int32_t y = 0; y < fVclBitmap->Height(); ++y) fVclRows[static_cast<size_t>(y)] = fVclBitmap->ScanLine(y);
  fVclGeneration = fVclBitmap->Generation();
}

void TQVBitmap::SyncPlatformBitmap() {
  // Only a platform-location bitmap whose generation moved pays for the full re-read.
  if (fLocation == qvTBitmap && fVclBitmap && fVclBitmap->Generation() != fVclGeneration)
    SyncPlatformBitmapSlow();
}

void TQVBitmap::SyncPlatformBitmapSlow() {
  TPlatformBitmap& bitmap = *fVclBitmap;
  TQVPixelFormat format;
  switch (bitmap.BitsPerPixel()) {
    case 1: format = qv1g; break;
    // 8-bit data is grey for an alpha bitmap, or when the table is an exact ramp; any other table
    // makes it indexed.
    case 8: format = fIsAlpha || IsGreyRamp(bitmap) ? qv8g : qv8p; break;
    case 32: format = qv32RGB; break;
    default: format = qv24RGB; break;
  }
  // Computed before the fields are overwritten so the old size and format can be compared.
  const bool changed = format != fPixelFormat || bitmap.Width() != fWidth || bitmap.Height() != fHeight;
  fWidth = bitmap.Width();
  fHeight = bitmap.Height();
  // An empty platform bitmap leaves the format qvnull.
  fPixelFormat = bitmap.Empty() ? qvnull : format;
  fBitCount = QVPixelFormat2BitCount(fPixelFormat);
  fChannelCount = QVPixelFormat2ChannelCount(fPixelFormat);
  fBitAlignment = 32;
  fRowLen = QVBitmapRowLen(fWidth, fBitCount, fBitAlignment);
  if (fPixelFormat == qv8p) {
    fPalette.assign(256, TRGB{0, 0, 0});
    const TRGBQuad* table = bitmap.ColorTable();
    for (int i = 0; i < bitmap.ColorTableSize() && i < 256; ++i)
      fPalette[static_cast<size_t>(i)] = CreateRGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
  } else {
    fPalette.clear();
  }
  // An alpha channel follows the new size; its contents are then undefined.
  if (changed && fAlphaChannel && !bitmap.Empty() &&
      (fAlphaChannel->Width() != fWidth || fAlphaChannel->Height() != fHeight))
    fAlphaChannel->Allocate(fWidth, fHeight, qv8g);
  BuildPlatformRowTable();
}

TPlatformBitmap* TQVBitmap::VclBitmap() {
  // When SetLocation fails the location stays as it was, no platform bitmap is created, and
  // fVclBitmap is returned as it stands.
  if (fLocation != qvTBitmap) SetLocation(qvTBitmap);
  // An empty bitmap moved here gets only its location set, so an empty platform bitmap is created
  // for it.
  if (fLocation == qvTBitmap && !fVclBitmap) {
    fVclBitmap = new TPlatformBitmap();
    fOwnsVclBitmap = true;
    BuildPlatformRowTable();
  }
  AdjustCanvasOrientation();
  return fVclBitmap;
}

TCanvas* TQVBitmap::Canvas() {
  // Any location other than these three gets no canvas.
  if (fLocation != qvMemory && fLocation != qvFile && fLocation != qvTBitmap) return nullptr;
  TPlatformBitmap* bitmap = VclBitmap();
  return bitmap ? bitmap->Canvas() : nullptr;
}

void TQVBitmap::AdjustCanvasOrientation() {
  if (fLocation != qvTBitmap || !fVclBitmap) return;
  TCanvas* canvas = fVclBitmap->Canvas();
  if (!canvas) return;
  // The transform maps canvas y to row fHeight - 1 - y: with a height of 100, canvas y 0 lands on
  // row 99.
  if (fOrigin == qvboTOPLEFT)
    canvas->SetWorldTransform(1, 0, 0, -1, 0, fHeight - 1);
  else
    canvas->ResetWorldTransform();
}

void TQVBitmap::EncapsulateTBitmap(TPlatformBitmap* bitmap, bool freeImage) {
  if (!bitmap) return;
  // Encapsulating the same, unchanged platform bitmap again does nothing.
  if (bitmap == fVclBitmap && fLocation == qvTBitmap && fVclGeneration == bitmap->Generation()) return;
  // With freeImage the alpha channel is dropped; otherwise it is kept through FreeImage and later
  // dropped only if its size differs.
  std::unique_ptr<TQVBitmap> alpha = freeImage ? nullptr : std::move(fAlphaChannel);
  FreeImage(true);
  fVclBitmap = bitmap;
  fOwnsVclBitmap = false;
  fEncapsulatedFromTBitmap = true;
  fLocation = qvTBitmap;
  fVclGeneration = bitmap->Generation() - 1;  // forces the first read of size and format
  fAlphaChannel = std::move(alpha);
  SyncPlatformBitmapSlow();
  // An 8-bit platform bitmap comes in as indexed colour whatever its table holds.
  if (bitmap->BitsPerPixel() == 8 && !bitmap->Empty() && fPixelFormat == qv8g && !fIsAlpha) {
    fPixelFormat = qv8p;
    fPalette.assign(256, TRGB{0, 0, 0});
    for (int i = 0; i < bitmap->ColorTableSize() && i < 256; ++i) {
      const TRGBQuad q = bitmap->ColorTable()[i];
      fPalette[static_cast<size_t>(i)] = CreateRGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }
  if (fAlphaChannel && (fAlphaChannel->Width() != fWidth || fAlphaChannel->Height() != fHeight))
    fAlphaChannel.reset();
  fFullReallocate = false;
  Changed();
}

void TQVBitmap::CopyFromTBitmap(TPlatformBitmap* bitmap) {
  // A null or empty platform bitmap leaves this bitmap unchanged; 8-bit data always comes in as
  // indexed colour here.
  if (!bitmap || bitmap->Empty()) return;
  TQVPixelFormat format;
  switch (bitmap->BitsPerPixel()) {
    case 1: format = qv1g; break;
    case 8: format = qv8p; break;
    case 32: format = qv32RGB; break;
    default: format = qv24RGB; break;
  }
  if (!Allocate(bitmap->Width(), bitmap->Height(), format)) return;
  if (format == qv8p) {
    for (int i = 0; i < bitmap->ColorTableSize() && i < 256; ++i) {
      const TRGBQuad q = bitmap->ColorTable()[i];
      SetPalette(i, CreateRGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
  }
  // Rows may differ in alignment, so only the shorter row length is copied.
  const int64_t bytes = std::min(fRowLen, bitmap->RowLen());
  const TQVDataAccess saved = Access;
  Access = {qvdWrite};
  for (int32_t y = 0; y < fHeight; ++y) std::memcpy(Scanline(y), bitmap->ScanLine(y), static_cast<size_t>(bytes));
  Access = saved;
  Changed();
}

void TQVBitmap::CopyToTBitmap(TPlatformBitmap* bitmap) {
  // Copying into the bitmap's own platform bitmap is skipped.
  if (!bitmap || bitmap == fVclBitmap) return;
  if (IsEmpty()) {
    bitmap->SetSize(0, 0);
    return;
  }
  // Formats the platform bitmap cannot hold are handed over as 24-bit colour (16-bit grey
  // as 8-bit grey).
  TQVBitmap* source = this;
  std::unique_ptr<TQVBitmap> converted;
  const TQVPixelFormat format = PixelFormat();
  if (format != qv1g && format != qv8p && format != qv8g && format != qv24RGB && format != qv32RGB) {
    converted = std::make_unique<TQVBitmap>();
    // The converted copy never uses the platform location; qvFile here is re-decided by size
    // against MinFileSize when it allocates.
    converted->fLocation = fLocation == qvTBitmap ? qvFile : fLocation;
    if (!converted->Allocate(fWidth, fHeight, format == qv16g ? qv8g : qv24RGB)) return;
    // Copied so the conversion runs with this bitmap's black and white values.
    converted->BlackValue = BlackValue;
    converted->WhiteValue = WhiteValue;
    converted->ConvertPixelsFrom(this);
    source = converted.get();
  }
  try {
    bitmap->SetPixelFormat(QVPlatformFormatOf(source->PixelFormat()));
    bitmap->SetSize(fWidth, fHeight);
  } catch (...) {
    return;
  }
  switch (source->PixelFormat()) {
    case qv1g: {
      // Index 0 is black and index 1 white.
      const TRGBQuad blackWhite[2] = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
      bitmap->SetColorTable(blackWhite, 2);
      break;
    }
    case qv8g: LoadGreyTable(*bitmap); break;
    case qv8p:
      for (int i = 0; i < 256 && i < source->GetPaletteLen(); ++i) {
        const TRGB p = source->fPalette[static_cast<size_t>(i)];
        bitmap->SetColorTableEntry(i, TRGBQuad{p.b, p.g, p.r, 0});
      }
      break;
    default: break;
  }
  // Only the shorter of the two row lengths is copied.
  const size_t bytes = static_cast<size_t>(std::min(source->GetRowLen(), bitmap->RowLen()));
  const TQVDataAccess saved = source->Access;
  source->Access = {qvdRead};
  for (int32_t y = 0; y < fHeight; ++y) std::memcpy(bitmap->ScanLine(y), source->GetScanLine(y), bytes);
  source->Access = saved;
}
