// Operations on the alpha channel: flattening it into the image, feathering its edges and
// filling it from a selection mask.
#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/bitmap.h"

void TQVBitmap::RemoveAlphaChannel(bool merge, TColor backgroundColor) {
  if (fIsAlpha || !fAlphaChannel) return;
  if (merge && PixelFormat() == qv24RGB && !IsEmpty()) {
    const TRGB bg = TColor2TRGB(backgroundColor);
    const int bgc[3] = {bg.b, bg.g, bg.r};
    TQVBitmap* alpha = fAlphaChannel.get();
    std::vector<uint8_t> weights(static_cast<size_t>(fWidth));
    const TQVDataAccess saved = Access, savedAlpha = alpha->Access;
    alpha->Access = {qvdRead};
    Access = {qvdRead, qvdWrite};
    for (int32_t y = 0; y < fHeight; ++y) {
      std::memcpy(weights.data(), alpha->GetScanLine(y), weights.size());
      auto* p = static_cast<uint8_t*>(GetScanLine(y));
      for (int32_t x = 0; x < fWidth; ++x, p += 3) {
        const int32_t a = weights[static_cast<size_t>(x)];
        // Opaque pixels keep their colour exactly; the others move toward the background.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(bgc[c] + (((p[c] - bgc[c]) * (a * 1024)) >> 18));
      }
    }
    FlushFileRow();
    Access = saved;
    alpha->Access = savedAlpha;
    Changed();
  }
  fAlphaChannel.reset();
}

void TQVBitmap::FeatherAlphaEdges(int32_t depth) {
  TQVBitmap* alpha = fIsAlpha ? this : AlphaChannel();
  if (!alpha || alpha->IsEmpty() || alpha->PixelFormat() != qv8g) return;
  const int32_t width = alpha->Width(), height = alpha->Height();
  const TQVDataAccess saved = alpha->Access;
  alpha->Access = {qvdRead, qvdWrite};
  std::vector<uint8_t> row(static_cast<size_t>(width));

  // Ramps: a run of opaque pixels after a transparent one climbs by 256 div depth a pixel.
  if (depth > 0) {
    const int step = 256 / depth;
    auto ramp = [step](int& v, uint8_t& a) {
      if (a > v) {
        v = std::min(v + step, 255);
        a = static_cast<uint8_t>(v);
      } else {
        v = a;
      }
    };
    for (int32_t y = 0; y < height; ++y) {
      auto* line = static_cast<uint8_t*>(alpha->GetScanLine(y));
      int v = 0;
      for (int32_t x = 0; x < width; ++x) ramp(v, line[x]);
      v = 0;
      for (int32_t x = width - 1; x >= 0; --x) ramp(v, line[x]);
    }
    // Columns run side by side, one running value per column.
    std::vector<int> running(static_cast<size_t>(width), 0);
    for (int32_t y = 0; y < height; ++y) {
      auto* line = static_cast<uint8_t*>(alpha->GetScanLine(y));
      for (int32_t x = 0; x < width; ++x) ramp(running[static_cast<size_t>(x)], line[x]);
    }
    std::fill(running.begin(), running.end(), 0);
    for (int32_t y = height - 1; y >= 0; --y) {
      auto* line = static_cast<uint8_t*>(alpha->GetScanLine(y));
      for (int32_t x = 0; x < width; ++x) ramp(running[static_cast<size_t>(x)], line[x]);
    }
  }

  // Smoothing of every non-zero pixel by its four neighbours, read from the ramped rows:
  // three rows of the original are kept in hand while each row is rewritten.
  std::vector<uint8_t> up(static_cast<size_t>(width)), mid(static_cast<size_t>(width)), down(static_cast<size_t>(width));
  std::memcpy(mid.data(), alpha->GetScanLine(0), mid.size());
  up = mid;
  for (int32_t y = 0; y < height; ++y) {
    if (y + 1 < height)
      std::memcpy(down.data(), alpha->GetScanLine(y + 1), down.size());
    else
      down = mid;
    auto* line = static_cast<uint8_t*>(alpha->GetScanLine(y));
    for (int32_t x = 0; x < width; ++x) {
      if (mid[static_cast<size_t>(x)] == 0) continue;
      const int left = x > 0 ? mid[static_cast<size_t>(x - 1)] : 0;
      const int right = x + 1 < width ? mid[static_cast<size_t>(x + 1)] : 0;
      line[x] = static_cast<uint8_t>((left + right + up[static_cast<size_t>(x)] + down[static_cast<size_t>(x)]) >> 2);
    }
    std::swap(up, mid);
    std::swap(mid, down);
  }
  alpha->FlushFileRow();
  alpha->Access = saved;
  alpha->SyncFull();
  alpha->Changed();
  if (alpha != this) Changed();
}

void TQVBitmap::CopyFromTQVMask(TQVMask* mask) {
  if (!mask || mask->Width() <= 0 || mask->Height() <= 0) {
    Fill(255);
    return;
  }
  const int32_t width = mask->Width(), height = mask->Height();
  if (PixelFormat() != qv8g || Width() != width || Height() != height) {
    if (!Allocate(width, height, qv8g)) return;
  }
  const TQVDataAccess saved = Access;
  Access = {qvdWrite};
  std::vector<uint8_t> line(static_cast<size_t>(fRowLen), 0);
  // Whether every value is 255, noted while each row is in the cache (no second pass).
  uint8_t all = 255;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = mask->GetScanLine(y);
    auto* out = static_cast<uint8_t*>(GetScanLine(y));
    const uint8_t* values = in;
    if (mask->Bitsperpixel() == 1) {
      for (int32_t x = 0; x < width; ++x) line[static_cast<size_t>(x)] = (in[x >> 3] & (128 >> (x & 7))) ? 255 : 0;
      std::memcpy(out, line.data(), line.size());
      values = line.data();
    } else {
      // 8-bit rows go straight across; the padding stays 0.
      std::memcpy(out, in, static_cast<size_t>(width));
      std::memset(out + width, 0, static_cast<size_t>(fRowLen - width));
    }
    for (int32_t x = 0; x < width; ++x) all &= values[x];
  }
  FlushFileRow();
  Access = saved;
  fFull = all == 255;
  Changed();
}
