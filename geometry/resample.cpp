// The resampler's entry points on TQVBitmap: dispatch by filter and pixel format to the row
// kernels, alpha resampled alongside.
#include "geometry/resample.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "geometry/resample_bitmap_rows.h"
#include "geometry/resample_fast_linear.h"
#include "geometry/resample_filters.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_project.h"
#include "geometry/resample_quality.h"
#include "geometry/resample_scaler.h"
#include "geometry/resample_stretch.h"
#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

// Relies on the platform filters forming one contiguous run of TResampleFilter from
// rfWICNearestNeighbor to rfWICFant; ScalerMode depends on the same order.
bool IsPlatformFilter(TResampleFilter f) { return f >= rfWICNearestNeighbor && f <= rfWICFant; }
bool IsQualityFilter(TResampleFilter f) { return f == rfBilinear || f == rfBicubic; }
bool IsProjection(TResampleFilter f) { return f == rfProjectBW || f == rfProjectWB; }

// A null or empty bitmap, or one with a zero side, has nothing to resample; every entry point
// checks this first.
bool HasArea(TQVBitmap* b) { return b != nullptr && !b->IsEmpty() && b->Width() > 0 && b->Height() > 0; }

// Makes dest hold `format` at its current size (palette copied for qv8p).
bool EnsureFormat(TQVBitmap* dest, TQVPixelFormat format, TQVBitmap* paletteFrom = nullptr) {
  // Reallocated at the bitmap's present size only when the format differs or nothing is allocated;
  // for qv8p the palette is copied in either case, when a source for it is given.
  if (dest->PixelFormat() != format || dest->IsEmpty()) {
    const int32_t w = dest->Width(), h = dest->Height();
    if (!dest->Allocate(w, h, format)) return false;
  }
  if (format == qv8p && paletteFrom != nullptr) paletteFrom->CopyPaletteTo(dest);
  return !dest->IsEmpty();
}

// The filter the quality method falls back to; never a quality filter itself.
TResampleFilter FallbackFilter() {
  const TResampleFilter f = QVGlobalSettings().DefaultResampleFilter;
  // The settings' default is used as it is unless it is rfBilinear, rfBicubic or rfNone, which
  // become rfFastLinear, so the fallback never leads back into the quality method.
  return IsQualityFilter(f) || f == rfNone ? rfFastLinear : f;
}

TQVScalerMode ScalerMode(TResampleFilter f) {
  // The offset from rfWICNearestNeighbor: 0 for it, and 3 for rfWICFant.
  return static_cast<TQVScalerMode>(static_cast<int32_t>(f) - static_cast<int32_t>(rfWICNearestNeighbor));
}

// One byte per pixel, any filter (alpha channels and qv8g images).
void Resample8(TQVBitmap* source, TQVBitmap* dest, TResampleFilter filter) {
  std::vector<uint8_t*> st, dt;
  const TQVRowsRef s = QVBitmapRows(source, st), d = QVBitmapRows(dest, dt);
  // Filters that match none of the tests end in the fast linear method with one channel; the
  // stretch's third argument is the bits per pixel.
  if (filter == rfNone) QVStretchRows(s, d, 8);
  else if (QVIsKernelFilter(filter)) QVKernelResample8(s, d, filter);
  else if (IsQualityFilter(filter)) QVQualityResample(s, d, 1, 1, filter == rfBicubic, nullptr, 1);
  else if (IsPlatformFilter(filter)) QVScalerResample(s, nullptr, d, nullptr, 1, ScalerMode(filter));
  else QVFastLinearResample(s, d, 1);
}

// One word per sample (qv16g: 1, qv48RGB: 3).
void Resample16(TQVBitmap* source, TQVBitmap* dest, TResampleFilter filter, int32_t channels) {
  std::vector<uint8_t*> st, dt;
  const TQVRowsRef s = QVBitmapRows(source, st), d = QVBitmapRows(dest, dt);
  // There is no platform branch here: _ResampleEx keeps platform filters off the qv16g path.
  if (filter == rfNone) QVStretchRows(s, d, 16 * channels);
  else if (IsQualityFilter(filter)) QVQualityResample(s, d, channels, 2, filter == rfBicubic, nullptr, 1);
  else if (QVIsKernelFilter(filter)) QVKernelResample16(s, d, filter, channels);
  else QVFastLinearResample16(s, d, channels);
}

// Pixels of a 1 x 1 source written into every destination pixel.
void FillFromSinglePixel(TQVBitmap* source, TQVBitmap* dest) {
  // With the same format and whole-byte pixels, the one pixel's bytes are replicated, palette
  // index included for qv8p. Otherwise the pixel is read as a colour, and Dest is made qv24RGB and
  // filled with it.
  if (dest->PixelFormat() == source->PixelFormat() && dest->BitCount() >= 8) {
    const int32_t bytes = dest->BitCount() / 8;
    const uint8_t* p = static_cast<const uint8_t*>(source->Scanline(0));
    std::vector<uint8_t> pixel(p, p + bytes);
    if (dest->PixelFormat() == qv8p) source->CopyPaletteTo(dest);
    for (int32_t y = 0; y < dest->Height(); ++y) {
      uint8_t* row = static_cast<uint8_t*>(dest->Scanline(y));
      for (int32_t x = 0; x < dest->Width(); ++x) std::memcpy(row + int64_t{x} * bytes, pixel.data(), static_cast<size_t>(bytes));
    }
    dest->Changed();
    return;
  }
  const TRGB c = source->Pixels(0, 0);
  if (!EnsureFormat(dest, qv24RGB)) return;
  dest->Fill(static_cast<double>(TRGB2TColor(c)));
}

}  // namespace

void _QVAdjustResampleDimensions(int32_t& NewWidth, int32_t& NewHeight, int32_t OldWidth,
                                 int32_t OldHeight, bool MaintainAspectRatio) {
  // A side given as zero or negative turns the aspect fitting off, because that side is derived or
  // kept instead.
  if (NewWidth <= 0 || NewHeight <= 0) MaintainAspectRatio = false;
  if (NewWidth < 0 && NewHeight < 0 && !MaintainAspectRatio) {
    // Neither side is given: the size stays as it is.
    NewWidth = OldWidth;
    NewHeight = OldHeight;
    return;
  }
  // Computes a * b / c in 64 bits, clamped to 1..INT32_MAX; an old side of 0 gives 1.
  auto scaled = [](int64_t a, int64_t b, int64_t c) -> int32_t {
    if (c <= 0) return 1;
    return static_cast<int32_t>(std::clamp<int64_t>(a * b / c, 1, INT32_MAX));
  };
  // The width follows the height's ratio: old 800 x 600 asked for (-1, 300) gives 800 * 300 / 600
  // = 400. A height of 0 stands for the old height and so gives the old width.
  if (NewWidth == -1) NewWidth = scaled(OldWidth, NewHeight < 0 ? -int64_t{NewHeight} : NewHeight == 0 ? OldHeight : NewHeight, OldHeight);
  else if (NewWidth == 0) NewWidth = OldWidth;
  else if (NewWidth < 0) NewWidth = NewWidth == INT32_MIN ? INT32_MAX : -NewWidth;
  if (NewWidth <= 0) NewWidth = 1;
  // Uses the width already settled above: old 800 x 600 asked for (1000, -1) gives 600 * 1000 /
  // 800 = 750.
  if (NewHeight == -1) NewHeight = scaled(OldHeight, NewWidth, OldWidth);
  else if (NewHeight == 0) NewHeight = OldHeight;
  else if (NewHeight < 0) NewHeight = NewHeight == INT32_MIN ? INT32_MAX : -NewHeight;
  if (NewHeight <= 0) NewHeight = 1;
  if (MaintainAspectRatio && OldWidth > 0 && OldHeight > 0) {
    // Fit the old size into the new box.
    const Extended sx = Extended(NewWidth) / OldWidth, sy = Extended(NewHeight) / OldHeight;
    // The smaller scale wins: old 800 x 600 fitted into a 400 x 400 box gives sx 0.5 and sy 0.667,
    // so the height becomes Round(600 * 0.5) = 300 and the result is 400 x 300.
    if (sx <= sy) NewHeight = static_cast<int32_t>(std::max<int64_t>(1, Round(OldHeight * sx)));
    else NewWidth = static_cast<int32_t>(std::max<int64_t>(1, Round(OldWidth * sy)));
  }
}

void _QVBmpStretchEx(TQVBitmap* Source, TQVBitmap* Dest, TProgressEvent OnProgress, TObject* Sender) {
  // Dest keeps its size; only its format is brought to Source's, palette included for qv8p.
  if (!HasArea(Source) || Dest == nullptr || Dest->Width() <= 0 || Dest->Height() <= 0) return;
  if (!EnsureFormat(Dest, Source->PixelFormat(), Source)) return;
  std::vector<uint8_t*> st, dt;
  const TQVDataAccess sourceAccess = Source->Access, destAccess = Dest->Access;
  // Both bitmaps' access settings are replaced for the stretch and put back afterwards, so the
  // caller's settings are in force again after the call.
  Source->Access = {qvdRead};
  Dest->Access = {qvdWrite};
  // The work follows the destination's size; bands of its rows are independent.
  const int32_t threads = QVBitmapRowsStable(Source) && QVBitmapRowsStable(Dest)
                              ? QVGetRequiredThreads(Dest->Width(), Dest->Height())
                              : 1;
  QVStretchRows(QVBitmapRows(Source, st), QVBitmapRows(Dest, dt), Source->BitCount(), OnProgress,
                Sender, threads);
  Source->Access = sourceAccess;
  Dest->Access = destAccess;
  Dest->Changed();
}

void _SubResample1bitFilteredEx(TQVBitmap* Source, TQVBitmap* Dest, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2) {
  if (!HasArea(Source) || Source->PixelFormat() != qv1g || Dest == nullptr) return;
  if (Dest->Width() <= 0 || Dest->Height() <= 0 || !EnsureFormat(Dest, qv24RGB)) return;
  std::vector<uint8_t*> st, dt;
  QVReduce1bitToGrey(QVBitmapRows(Source, st), QVBitmapRows(Dest, dt), x1, y1, x2, y2);
  Dest->Changed();
}

void _ResampleEx(TQVBitmap* Source, TQVBitmap* Dest, TQVBitmap* SourceAlpha,
                 TResampleFilter Filter, TProgressEvent OnProgress, TObject* Sender) {
  if (!HasArea(Source) || Dest == nullptr || Dest->Width() <= 0 || Dest->Height() <= 0) return;
  // A 1 x 1 source is not interpolated: the filter is ignored and Dest is filled with its one
  // pixel.
  if (Source->Width() == 1 && Source->Height() == 1) {
    FillFromSinglePixel(Source, Dest);
    return;
  }
  const TQVPixelFormat sf = Source->PixelFormat(), df = Dest->PixelFormat();
  if (IsQualityFilter(Filter)) {
    // The quality method runs only when source and destination share one of these four formats;
    // anything else switches to the fallback filter and continues below.
    const bool sameFormat = sf == df && (sf == qv24RGB || sf == qv8g || sf == qv48RGB || sf == qv16g);
    if (sameFormat) {
      std::vector<uint8_t*> st, dt, at;
      const TQVRowsRef s = QVBitmapRows(Source, st), d = QVBitmapRows(Dest, dt);
      // Alpha weights the quality resample only when it is not marked Full and has the source's
      // size.
      const bool useAlpha = SourceAlpha != nullptr && !SourceAlpha->Full() &&
                            SourceAlpha->Width() == Source->Width() && SourceAlpha->Height() == Source->Height();
      TQVRowsRef a;
      if (useAlpha) a = QVBitmapRows(SourceAlpha, at);
      // qv48RGB counts as 3 channels of 2 bytes, and qv16g as 1 channel of 2 bytes.
      const int32_t channels = (sf == qv24RGB || sf == qv48RGB) ? 3 : 1;
      const int32_t bytes = (sf == qv48RGB || sf == qv16g) ? 2 : 1;
      // Threads are used only when the source rows are a stable table; fetched rows are read on
      // one thread.
      const int32_t threads = QVBitmapRowsStable(Source) ? QVGetRequiredThreads(s.width, s.height) : 1;
      QVQualityResample(s, d, channels, bytes, Filter == rfBicubic, useAlpha ? &a : nullptr, threads);
      Dest->Changed();
      return;
    }
    Filter = FallbackFilter();
  }
  if (Filter == rfNone) {
    _QVBmpStretchEx(Source, Dest, OnProgress, Sender);
    return;
  }

  // Everything else works on qv8g, qv16g or B, G, R bytes.
  if (sf == qv8g && df == qv8g && !IsProjection(Filter)) {
    Resample8(Source, Dest, Filter);
    Dest->Changed();
    return;
  }
  // Platform filters have no 16-bit path, so a qv16g source with one of them is converted to
  // qv24RGB below.
  if (sf == qv16g && df == qv16g && !IsPlatformFilter(Filter) && !IsProjection(Filter)) {
    Resample16(Source, Dest, Filter, 1);
    Dest->Changed();
    return;
  }
  std::unique_ptr<TQVBitmap> converted;
  TQVBitmap* source = Source;
  // Any other format, including qv8g or qv16g sources that fell through, is converted to a
  // temporary qv24RGB copy; if that copy cannot be allocated, Dest is left untouched.
  if (sf != qv24RGB) {
    converted = std::make_unique<TQVBitmap>();
    if (!converted->Allocate(Source->Width(), Source->Height(), qv24RGB)) return;
    converted->CopyAndConvertFormat(Source);
    source = converted.get();
  }
  std::vector<uint8_t*> st, dt;
  const TQVRowsRef s = QVBitmapRows(source, st);
  // A projection always produces a 1-bit Dest, whatever its earlier format.
  if (IsProjection(Filter)) {
    if (!EnsureFormat(Dest, qv1g)) return;
    QVProjectRows(s, QVBitmapRows(Dest, dt), Filter == rfProjectWB);
    Dest->Changed();
    return;
  }
  // From here on Dest is made qv24RGB, whatever format it had.
  if (!EnsureFormat(Dest, qv24RGB)) return;
  const TQVRowsRef d = QVBitmapRows(Dest, dt);
  if (IsPlatformFilter(Filter)) {
    // The scaler writes the destination's alpha channel too.
    std::vector<uint8_t*> sat, dat;
    TQVRowsRef sa, da;
    // The scaler gets alpha only when the source alpha has the source's size.
    const bool alpha = SourceAlpha != nullptr && SourceAlpha->Width() == Source->Width() &&
                       SourceAlpha->Height() == Source->Height();
    if (alpha) {
      sa = QVBitmapRows(SourceAlpha, sat);
      da = QVBitmapRows(Dest->AlphaChannel(), dat);
    }
    QVScalerResample(s, alpha ? &sa : nullptr, d, alpha ? &da : nullptr, 3, ScalerMode(Filter));
    // The scaler wrote the alpha bytes directly, so the channel's Full state is brought in line
    // with them.
    if (alpha) Dest->AlphaChannel()->SyncFull();
  } else if (Filter == rfFastLinear || !QVIsKernelFilter(Filter)) {
    QVFastLinearResample(s, d, 3);
  } else {
    const int32_t threads = QVBitmapRowsStable(source) ? QVGetRequiredThreads(s.width, s.height) : 1;
    QVKernelResample24(s, d, Filter, threads, TQVKernelImpl::Fast, OnProgress, Sender);
  }
  Dest->Changed();
}

void _QVResampleQVBitmap(TQVBitmap* Source, TQVBitmap* Dest, TResampleFilter Filter,
                         TProgressEvent OnProgress, TObject* Sender) {
  if (!HasArea(Source) || Dest == nullptr) return;
  if (Dest->Width() <= 0 || Dest->Height() <= 0) return;
  // Equal sizes need no resampling: Dest becomes a copy of Source and the filter is not used.
  if (Dest->Width() == Source->Width() && Dest->Height() == Source->Height()) {
    Dest->Assign(Source);
    return;
  }
  TQVBitmap* sourceAlpha = Source->AlphaChannelOpt();
  if (Filter == rfNone) {
    _QVBmpStretchEx(Source, Dest, OnProgress, Sender);
  } else if (Source->PixelFormat() == qv1g) {
    std::vector<uint8_t*> st, dt;
    const TQVRowsRef s = QVBitmapRows(Source, st);
    if (IsProjection(Filter)) {
      // Bits as black and white pixels, then the projection.
      TQVBitmap rgb;
      if (!rgb.Allocate(Source->Width(), Source->Height(), qv24RGB)) return;
      rgb.CopyAndConvertFormat(Source);
      if (!EnsureFormat(Dest, qv1g)) return;
      std::vector<uint8_t*> rt;
      QVProjectRows(QVBitmapRows(&rgb, rt), QVBitmapRows(Dest, dt), Filter == rfProjectWB);
    } else {
      if (!EnsureFormat(Dest, qv24RGB)) return;
      const TQVRowsRef d = QVBitmapRows(Dest, dt);
      // The 1-bit path has no quality or platform method, so those filters take the fallback; only
      // a kernel filter runs the 1-bit kernel.
      TResampleFilter f = IsQualityFilter(Filter) || IsPlatformFilter(Filter) ? FallbackFilter() : Filter;
      if (QVIsKernelFilter(f)) QVKernelResample1(s, d, f);
      else QVFastLinearResample1(s, d);
    }
    Dest->Changed();
  } else {
    _ResampleEx(Source, Dest, sourceAlpha, Filter, OnProgress, Sender);
  }

  // Our scaler writes the alpha channel itself on the B, G, R road.
  const TQVPixelFormat sf = Source->PixelFormat();
  if (sourceAlpha == nullptr) return;
  // On the qv24RGB road a platform filter has already written Dest's alpha, so that alpha is not
  // resampled twice; qv8g and qv1g sources still get their alpha resampled here.
  if (IsPlatformFilter(Filter) && sf != qv1g && sf != qv8g && Dest->HasAlphaChannel()) return;
  TQVBitmap* destAlpha = Dest->AlphaChannel();
  // With no destination alpha channel, or an empty one, the result carries no alpha.
  if (destAlpha == nullptr || destAlpha->IsEmpty()) return;
  if (sourceAlpha->Width() != Source->Width() || sourceAlpha->Height() != Source->Height()) {
    // An alpha channel of another size cannot be mapped: keep the result opaque.
    destAlpha->Fill(255.0);
    return;
  }
  if (Filter == rfNone) _QVBmpStretchEx(sourceAlpha, destAlpha);
  else {
    // Projection has no 8-bit form, so the alpha under a projection is resampled with
    // rfFastLinear.
    Resample8(sourceAlpha, destAlpha, IsProjection(Filter) ? rfFastLinear : Filter);
    destAlpha->Changed();
  }
  destAlpha->SetFull(sourceAlpha->Full());
}
