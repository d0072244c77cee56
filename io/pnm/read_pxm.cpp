// The portable map reader. The header is a list of tokens: the magic ("P1" to "P6"), the
// width, the height and, except for bit maps, the maximum value; comments may come between
// them. Text maps (P1 to P3) go on with tokens; binary maps (P4 to P6) store their rows right
// after the one byte that ends the header's last token.
#include "io/pnm/read_pxm.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "io/pnm/pxm_samples.h"
#include "io/pnm/pxm_tokens.h"
#include "io/read_buffer.h"
#include "io/reader_guard.h"
#include "raster/convert.h"
#include "raster/rgb_rows.h"
#include "raster/settings.h"

namespace {

struct THeader {
  std::string magic;
  int64_t width = 0, height = 0, maxValue = 0;
  bool binaryDataAtHash = false;  // the last header word ended at a "#" (which belongs to it)
};

class TPxmReader {
 public:
  TPxmReader(TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress,
             bool preview)
      : in_(stream), bmp_(bitmap), p_(params), progress_(progress), preview_(preview) {}

  void Run();

 private:
  void ReadHeader();
  bool CheckHeader();
  bool Step(int32_t rowsDone);
  void ClearRows(int32_t first, uint8_t value);

  void ReadTextBits();                   // P1
  void ReadTextSamples(int channels);    // P2, P3
  void ReadBinaryBits();                 // P4
  void ReadBinarySamples(int channels);  // P5, P6
  void ConvertRow(const uint8_t* in, uint8_t* row, int channels);

  TQVReadBuffer in_;
  TQVBitmap& bmp_;
  TIOParams& p_;
  TProgressRec& progress_;
  bool preview_;
  THeader h_;
  int32_t width_ = 0, height_ = 0, maxValue_ = 0;
  bool bits_ = false;    // P1, P4
  bool binary_ = false;  // P4, P5, P6
  int channels_ = 1;
  bool wide_ = false;  // two bytes per sample
  std::vector<uint8_t> levels8_;
  std::vector<uint16_t> levels16_;
  std::vector<uint8_t> scratch_;
};

void TPxmReader::ReadHeader() {
  p_.PXM_Comments.clear();
  bool maxSet = false;
  std::string text;
  while (!in_.AtEnd()) {
    const TPxmToken token = PxmNextToken(in_, &text);
    if (token.kind == TPxmTokenKind::End) break;
    if (token.kind == TPxmTokenKind::Comment) {
      p_.PXM_Comments.push_back(text);
      continue;
    }
    if (h_.magic.empty()) {
      h_.magic = text;
      // Bit maps have no maximum value.
      if (text == "P1" || text == "P4") {
        h_.maxValue = 1;
        maxSet = true;
      }
      continue;
    }
    h_.binaryDataAtHash = token.endedAtHash;
    if (h_.width == 0) {
      h_.width = token.number;
    } else if (h_.height == 0) {
      h_.height = token.number;
      if (maxSet) break;
    } else {
      h_.maxValue = token.number;
      break;
    }
  }
}

bool TPxmReader::Step(int32_t rowsDone) {
  return progress_.Report(static_cast<int32_t>(Trunc(rowsDone * progress_.per1)));
}

void TPxmReader::ClearRows(int32_t first, uint8_t value) {
  for (int32_t y = std::max(first, 0); y < height_; ++y)
    std::memset(bmp_.Scanline(y), value, static_cast<size_t>(bmp_.RowLen()));
}

// Fills the parameters from the header; false (with the reason) for a header that gives no
// image this reader can show.
bool TPxmReader::CheckHeader() {
  const THeader& h = h_;
  if (h.width <= 0 || h.height <= 0 || h.width > INT32_MAX || h.height > INT32_MAX) {
    progress_.Fail(h.magic.empty()
                       ? "PXM: the file holds no header"
                       : "PXM: the header gives no valid size (" + std::to_string(h.width) + " x " +
                             std::to_string(h.height) + ")");
    return false;
  }
  width_ = static_cast<int32_t>(h.width);
  height_ = static_cast<int32_t>(h.height);
  p_.FreeColorMap();
  p_.Width = p_.OriginalWidth = width_;
  p_.Height = p_.OriginalHeight = height_;
  const TQVGlobalSettings& g = QVGlobalSettings();
  p_.SetDpiX(g.DefaultDPIX);
  p_.SetDpiY(g.DefaultDPIY);
  p_.SetImageCount(1);

  const std::string& m = h.magic;
  bits_ = m == "P1" || m == "P4";
  binary_ = m == "P4" || m == "P5" || m == "P6";
  channels_ = m == "P3" || m == "P6" ? 3 : 1;
  if (!bits_ && m != "P2" && m != "P3" && m != "P5" && m != "P6") {
    progress_.Fail("PXM: unknown magic \"" + m + "\"");
    return false;
  }
  wide_ = binary_ && h.maxValue > 255;
  p_.BitsPerSample = bits_ ? 1 : wide_ ? 16 : 8;
  p_.SamplesPerPixel = channels_;
  if (h.maxValue <= 0 || h.maxValue > 65535) {
    progress_.Fail("PXM: maximum value " + std::to_string(h.maxValue) + " is outside 1..65535");
    return false;
  }
  maxValue_ = static_cast<int32_t>(h.maxValue);
  return true;
}

void TPxmReader::Run() {
  ReadHeader();
  if (!CheckHeader() || preview_) return;
  // The byte that ends the header's last word is not data, even when it is a "#".
  if (binary_ && h_.binaryDataAtHash) in_.Skip(1);

  const bool native = p_.IsNativePixelFormat && wide_;
  const TQVPixelFormat format = bits_    ? qv1g
                                : native ? (channels_ == 3 ? qv48RGB : qv16g)
                                         : qv24RGB;
  const int32_t outBits = QVPixelFormat2BitCount(format);
  // Output bytes one input byte can give: text samples take at least two bytes each.
  const int32_t inBitsPerPixel = bits_     ? (binary_ ? 1 : 8)
                                 : binary_ ? channels_ * (wide_ ? 16 : 8)
                                           : channels_ * 16;
  const int64_t expansion = std::max<int64_t>(1, (outBits + inBitsPerPixel - 1) / inBitsPerPixel);
  if (!QVGuardImageSize(width_, height_, outBits, in_.Left(), expansion, progress_, "PXM")) return;
  if (!bmp_.Allocate(width_, height_, format)) {
    progress_.Fail("PXM: not enough memory for a " + std::to_string(width_) + " x " +
                   std::to_string(height_) + " image");
    return;
  }
  progress_.per1 = 100.0 / height_;
  if (!bits_) {
    levels8_ = PxmLevels8(maxValue_);
    if (native) levels16_ = PxmLevels16(maxValue_);
  }
  if (bits_ && binary_)
    ReadBinaryBits();
  else if (bits_)
    ReadTextBits();
  else if (binary_)
    ReadBinarySamples(channels_);
  else
    ReadTextSamples(channels_);
}

// "0" is a white pixel, "1" a black one; every other byte but a comment is skipped.
void TPxmReader::ReadTextBits() {
  int32_t y = 0;
  uint8_t c = 0;
  for (; y < height_; ++y) {
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    std::memset(row, 0, static_cast<size_t>(bmp_.RowLen()));
    int32_t x = 0;
    while (x < width_ && in_.GetByte(c)) {
      if (c == '0') {
        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
        ++x;
      } else if (c == '1') {
        ++x;
      } else if (c == '#') {
        while (in_.GetByte(c) && c != '\r' && c != '\n') {
        }
      }
    }
    if (x < width_) break;
    if (y + 1 < height_ && !Step(y + 1)) return;
  }
  ClearRows(y + 1, 0);
}

// Each sample is one word; a word that is not a number counts as 0.
void TPxmReader::ReadTextSamples(int channels) {
  const int32_t top = maxValue_;
  for (int32_t y = 0; y < height_; ++y) {
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    for (int32_t x = 0; x < width_; ++x) {
      uint8_t v[3] = {0, 0, 0};
      bool ended = false;
      for (int k = 0; k < channels && !ended; ++k) {
        TPxmToken token;
        do token = PxmNextToken(in_, nullptr);
        while (token.kind == TPxmTokenKind::Comment);
        ended = token.kind == TPxmTokenKind::End;
        const int64_t n = ended ? 0 : std::max<int64_t>(token.number, 0);
        v[k] = levels8_[static_cast<size_t>(std::min<int64_t>(n, top))];
      }
      uint8_t* px = row + 3 * static_cast<int64_t>(x);
      px[0] = v[channels == 3 ? 2 : 0];
      px[1] = v[channels == 3 ? 1 : 0];
      px[2] = v[0];
      if (ended) {
        std::memset(px + 3, 0, static_cast<size_t>(3 * (int64_t{width_} - x - 1)));
        ClearRows(y + 1, 0);
        return;
      }
    }
    if (!Step(y + 1)) return;
  }
}

// Rows of whole bytes, a set bit black: inverted into the bitmap, where a set bit is white.
void TPxmReader::ReadBinaryBits() {
  const int64_t rowBytes = (int64_t{width_} + 7) / 8;
  for (int32_t y = 0; y < height_; ++y) {
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    const uint8_t* src = in_.Take(rowBytes);
    int64_t got = rowBytes;
    if (src == nullptr) {
      scratch_.assign(static_cast<size_t>(rowBytes), 0);
      got = in_.Read(scratch_.data(), rowBytes);
      src = scratch_.data();
    }
    for (int64_t i = 0; i < got; ++i) row[i] = static_cast<uint8_t>(~src[i]);
    if (got < rowBytes) {
      // What the data does not reach is white, as every bit of a bit map read as 0.
      std::memset(row + got, 0xFF, static_cast<size_t>(bmp_.RowLen() - got));
      ClearRows(y + 1, 0xFF);
      return;
    }
    if (!Step(y + 1)) return;
  }
}

void TPxmReader::ConvertRow(const uint8_t* in, uint8_t* row, int channels) {
  const int64_t samples = int64_t{width_} * channels;
  const TQVPixelFormat format = bmp_.PixelFormat();
  if (format == qv16g || format == qv48RGB) {
    PxmSamples16To16(in, reinterpret_cast<uint16_t*>(row), samples, maxValue_, levels16_);
    return;
  }
  const uint8_t* levels = in;
  if (wide_) {
    PxmSamples16To8(in, scratch_.data(), samples, maxValue_, levels8_);
    levels = scratch_.data();
  } else if (maxValue_ != 255) {
    std::memcpy(scratch_.data(), in, static_cast<size_t>(samples));
    PxmMapSamples8(scratch_.data(), samples, levels8_);
    levels = scratch_.data();
  }
  if (channels == 3)
    QVRGBToBGRRow(levels, row, width_);
  else
    QVConvertRow(qv8g, qv24RGB, levels, row, width_, TQVConvertContext{});
}

void TPxmReader::ReadBinarySamples(int channels) {
  const int64_t rowBytes = int64_t{width_} * channels * (wide_ ? 2 : 1);
  scratch_.resize(static_cast<size_t>(int64_t{width_} * channels));
  std::vector<uint8_t> partial;
  for (int32_t y = 0; y < height_; ++y) {
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    const uint8_t* src = in_.Take(rowBytes);
    if (src == nullptr) {
      // The last row the data reaches: what it lacks reads as 0.
      partial.assign(static_cast<size_t>(rowBytes), 0);
      const int64_t got = in_.Read(partial.data(), rowBytes);
      if (got > 0) ConvertRow(partial.data(), row, channels);
      ClearRows(got > 0 ? y + 1 : y, 0);
      return;
    }
    ConvertRow(src, row, channels);
    if (!Step(y + 1)) return;
  }
}

}  // namespace

void PXMReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview) {
  TPxmReader reader(Stream, Bitmap, IOParams, Progress, Preview);
  reader.Run();
}
