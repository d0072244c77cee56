// Changing the pixel format of a bitmap in place, keeping its size, alpha channel and
// display adjustments; and choosing a format from an allowed set.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/platform_bitmap.h"
#include "raster/convert.h"
#include "raster/stream_copy.h"

void TQVBitmap::SetPixelFormat(TQVPixelFormat format) {
  if (static_cast<int>(format) >= QV_PIXEL_FORMAT_COUNT) return;
  SyncPlatformBitmap();
  if (GetIsVirtual()) {
    fPixelFormat = format;
    fBitCount = QVPixelFormat2BitCount(format);
    fChannelCount = QVPixelFormat2ChannelCount(format);
    fRowLen = QVBitmapRowLen(fWidth, fBitCount, fBitAlignment);
    return;
  }
  if (format == fPixelFormat) return;
  if (fLocation == qvTBitmap && fVclBitmap) {
    PlatformConvert(format);
    return;
  }
  ConvertToPixelFormat(format);
}

void TQVBitmap::ConvertToPixelFormat(TQVPixelFormat format) {
  if (format == fPixelFormat || static_cast<int>(format) >= QV_PIXEL_FORMAT_COUNT) return;
  // Without both dimensions there is nothing to convert: the format is only recorded.
  if (fWidth <= 0 || fHeight <= 0 || format == qvnull) {
    fPixelFormat = format;
    return;
  }
  TQVBitmap old;
  MoveStorageTo(&old);
  fWidth = old.fWidth;
  fHeight = old.fHeight;
  fPixelFormat = format;
  if (!AllocateStorage()) {
    // The image keeps its format when the new one cannot be had.
    ReleaseStorage();
    old.MoveStorageTo(this);
    return;
  }
  if (old.fPixelFormat != qvnull && !old.IsEmpty()) ConvertPixelsFrom(&old);
  fAlphaChannel = std::move(old.fAlphaChannel);
  fFullReallocate = false;
  Changed();
}

void TQVBitmap::CopyAndConvertFormat(TQVBitmap* source) {
  if (!source || source == this || fLocation == qvTBitmap) return;
  if (source->Width() != Width() || source->Height() != Height()) return;
  ConvertPixelsFrom(source);
  if (TQVBitmap* alpha = source->AlphaChannelOpt()) AlphaChannel()->Assign(alpha);
  Changed();
}

void TQVBitmap::ConvertPixelsFrom(TQVBitmap* source) {
  const TQVPixelFormat from = source->PixelFormat(), to = PixelFormat();
  if (source->Width() != fWidth || source->Height() != fHeight || IsEmpty() || source->IsEmpty()) return;
  if (from == to) {
    CopyRowsFrom(source);
    source->CopyPaletteTo(this);
    return;
  }
  if (!QVIsDirectConversion(from, to)) {
    // Everything else goes through blue-green-red.
    TQVBitmap middle;
    middle.fMinFileSize = fMinFileSize;
    middle.BlackValue = BlackValue;
    middle.WhiteValue = WhiteValue;
    if (!middle.Allocate(fWidth, fHeight, qv24RGB)) return;
    middle.ConvertPixelsFrom(source);
    BlackValue = middle.BlackValue;
    WhiteValue = middle.WhiteValue;
    ConvertPixelsFrom(&middle);
    return;
  }
  if (to == qv1g) {
    if (from == qv1g) {
      CopyRowsFrom(source);
    } else {
      QVDitherTo1Bit(source, this);
    }
    return;
  }
  if (from == qv24RGB && to == qv8p) {
    QVQuantizeTo8Bit(source, this);
    return;
  }

  // Indexed targets get their palette first.
  if (to == qv8p) {
    for (int32_t i = 0; i < GetPaletteLen(); ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      SetPalette(i, from == qv1g ? (i == 1 ? CreateRGB(255, 255, 255) : CreateRGB(0, 0, 0)) : CreateRGB(v, v, v));
    }
  }
  TQVConvertContext context = TQVConvertContext::FromSettings();
  context.palette = source->GetPaletteBuffer();
  if ((from == qv8g || from == qv16g) && to == qv24RGB && WhiteValue != BlackValue) {
    context.stretch = true;
    context.blackValue = BlackValue;
    context.whiteValue = WhiteValue;
    // The stretch is now in the pixels.
    BlackValue = WhiteValue = 0;
  }
  const TQVDataAccess sourceAccess = source->Access, destAccess = Access;
  source->Access = {qvdRead};
  Access = {qvdWrite};
  // Big images: each row is converted in cache and then written past the caches.
  const int64_t rowBytes = QVBitmapRowLen(fWidth, fBitCount, 8);
  std::vector<uint8_t> staging;
  if (rowBytes * fHeight >= kQVStreamingBytes) staging.resize(static_cast<size_t>(rowBytes));
  // Two blocks stored bottom-up are walked in address order, which the prefetchers follow
  // best; every other storage from the top (files read one working row at a time).
  const bool bottomUp = fMemory != nullptr && source->fMemory != nullptr && fOrigin == qvboBOTTOMLEFT &&
                        source->fOrigin == qvboBOTTOMLEFT;
  for (int32_t i = 0; i < fHeight; ++i) {
    const int32_t y = bottomUp ? fHeight - 1 - i : i;
    const auto* in = static_cast<const uint8_t*>(source->GetScanLine(y));
    auto* out = static_cast<uint8_t*>(GetScanLine(y));
    if (staging.empty()) {
      QVConvertRow(from, to, in, out, fWidth, context);
    } else {
      QVConvertRow(from, to, in, staging.data(), fWidth, context);
      QVStreamingCopy(out, staging.data(), staging.size());
    }
  }
  if (!staging.empty()) QVStreamingDone();
  FlushFileRow();
  source->Access = sourceAccess;
  Access = destAccess;
}

bool TQVBitmap::PlatformConvert(TQVPixelFormat format) {
  // The platform bitmap holds 1-, 8-, 24- and 32-bit pixels; other requests change nothing.
  if (format != qv1g && format != qv8p && format != qv8g && format != qv16g && format != qv24RGB &&
      format != qv32RGB)
    return false;
  if (IsEmpty()) {
    if (format != qv1g && format != qv24RGB) return false;
    fPixelFormat = format;
    return true;
  }
  // Converted in memory, then written back into the reshaped platform bitmap.
  TQVBitmap converted;
  converted.fLocation = qvMemory;
  converted.fMinFileSize = fMinFileSize;
  converted.Assign(this);
  converted.fAlphaChannel.reset();
  converted.BlackValue = BlackValue;
  converted.WhiteValue = WhiteValue;
  converted.DefaultDitherMethod = DefaultDitherMethod;
  converted.fPaletteUsed = fPaletteUsed;
  converted.ConvertToPixelFormat(format == qv16g ? qv8g : format);
  if (converted.PixelFormat() == fPixelFormat) return false;
  std::unique_ptr<TQVBitmap> alpha = std::move(fAlphaChannel);
  const bool encapsulated = fEncapsulatedFromTBitmap;
  fFullReallocate = true;
  if (!Allocate(converted.Width(), converted.Height(), converted.PixelFormat())) {
    fAlphaChannel = std::move(alpha);
    return false;
  }
  fEncapsulatedFromTBitmap = encapsulated;
  CopyRowsFrom(&converted);
  converted.CopyPaletteTo(this);
  BlackValue = converted.BlackValue;
  WhiteValue = converted.WhiteValue;
  fAlphaChannel = std::move(alpha);
  Changed();
  return true;
}

namespace {

// Preference of each format's replacements, first allowed entry wins.
const std::vector<TQVPixelFormat>& Preferences(TQVPixelFormat format) {
  static const std::vector<TQVPixelFormat> table[QV_PIXEL_FORMAT_COUNT] = {
      {},                                                // qvnull
      {qv8g, qv16g, qv32f, qv24RGB},                     // qv1g
      {qv24RGB, qvCMYK, qv48RGB, qvCIELab},              // qv8p
      {qv16g, qv32f, qv24RGB, qvCMYK, qv48RGB},          // qv8g
      {qv32f, qv8g, qv48RGB, qv24RGB, qvCMYK},           // qv16g
      {qvCMYK, qvCIELab, qv48RGB, qv8p, qv16g, qv8g},    // qv24RGB
      {qv16g, qv8g, qv24RGB, qv48RGB, qvCIELab},         // qv32f
      {qv24RGB, qv48RGB, qvCIELab, qv8g},                // qvCMYK
      {qv24RGB, qvCMYK, qvCIELab, qv16g},                // qv48RGB
      {qv24RGB, qvCMYK, qv48RGB, qv8g},                  // qvCIELab
      {qv24RGB, qvCMYK, qv48RGB, qv8g},                  // qv32RGB
  };
  return table[static_cast<int>(format) < QV_PIXEL_FORMAT_COUNT ? format : 0];
}

}  // namespace

bool TQVBitmap::CheckFormat(TQVPixelFormatSet allowedFormats, bool autoConvert) {
  const TQVPixelFormat current = PixelFormat();
  if (allowedFormats.Empty() || allowedFormats.Contains(current)) return true;
  if (!autoConvert) return false;
  for (TQVPixelFormat candidate : Preferences(current)) {
    if (allowedFormats.Contains(candidate)) {
      SetPixelFormat(candidate);
      return true;
    }
  }
  for (int f = QV_PIXEL_FORMAT_COUNT - 1; f > 0; --f) {
    if (allowedFormats.Contains(static_cast<TQVPixelFormat>(f))) {
      SetPixelFormat(static_cast<TQVPixelFormat>(f));
      return true;
    }
  }
  return true;
}
