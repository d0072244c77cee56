/*
 * Builds PCX and Targa test files and runs the four readers over bytes in memory. Each Read*
 * wrapper hands its reader to ReadBytes. ReadBytes owns the stream and the progress context and
 * copies the abort flag, the error text and every reported percentage into the shared TReadResult,
 * while the reader itself fills out.bitmap and out.params. TPcxSpec and TTgaSpec write header
 * fields at fixed offsets and append the pixel data as given, with PcxRle supplying PCX run-length
 * coding and TTgaExtension building an extension area to place in a TTgaSpec. Pixels then flattens
 * a decoded bitmap into plain numbers for comparison.
 */
#include "tests/io/simple_formats_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "io/pcx/read_pcx.h"
#include "io/pnm/read_pxm.h"
#include "io/tga/read_tga.h"
#include "io/wbmp/read_wbmp.h"
#include "tests/io/io_test_util.h"

namespace simpletest {

using iotest::Put16;
using iotest::Put32;

std::vector<uint8_t> Bytes(const std::string& text) {
  // Each char becomes one byte, embedded NUL characters included.
  return std::vector<uint8_t>(text.begin(), text.end());
}

void ReadBytes(const std::vector<uint8_t>& data, qvtest::TReadResult& out,
               const std::function<void(TStream&, TProgressRec&)>& read) {
  // The stream reads data's buffer in place, so data must stay alive and unchanged until read
  // returns.
  TReadOnlyMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
  TQVStandaloneProgress progress;
  // The callback captures out by reference, so every percentage the reader reports lands in
  // out.progress in call order.
  progress.rec.fOnProgress = [&out](TObject*, int32_t percent) { out.progress.push_back(percent); };
  read(stream, progress.rec);
  // The abort flag and the error are copied only after read returns, so they hold the reader's
  // final state.
  out.aborted = progress.aborting.load();
  out.error = progress.error;
}

std::vector<uint32_t> Pixels(TQVBitmap& bitmap, TQVMask* alpha) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TRGB c = bitmap.Pixels(x, y);
      // Example: r 0x10, g 0x20, b 0x30 gives 0x102030; without a mask the top byte stays zero.
      uint32_t v = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      if (alpha != nullptr) v |= uint32_t{alpha->GetPixel(x, y)} << 24;
      out.push_back(v);
    }
  return out;
}

void ExpectCleanFailure(const qvtest::TReadResult& r) {
  EXPECT_TRUE(r.aborted);
  EXPECT_FALSE(r.error.empty());
  // The const_cast lets IsEmpty be called through the const result.
  EXPECT_TRUE(const_cast<TQVBitmap&>(r.bitmap).IsEmpty());
}

void ReadPcx(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool preview) {
  ReadBytes(data, out, [&](TStream& s, TProgressRec& p) {
    // The whole input size goes to the reader as its length argument.
    ReadPcxStream(s, out.bitmap, out.params, static_cast<int32_t>(data.size()), p, preview);
  });
}

void ReadPxm(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool native,
             bool preview) {
  // Set before reading so the reader sees the requested pixel-format choice.
  out.params.IsNativePixelFormat = native;
  ReadBytes(data, out, [&](TStream& s, TProgressRec& p) {
    PXMReadStream(s, out.bitmap, out.params, p, preview);
  });
}

void ReadWbmp(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool preview) {
  ReadBytes(data, out, [&](TStream& s, TProgressRec& p) {
    WBMPReadStream(s, out.bitmap, out.params, p, preview);
  });
}

void ReadTga(const std::vector<uint8_t>& data, qvtest::TReadResult& out,
             std::unique_ptr<TQVMask>& alpha, bool ignoreAlpha, bool preview) {
  ReadBytes(data, out, [&](TStream& s, TProgressRec& p) {
    ReadTGAStream(s, out.bitmap, out.params, p, preview, alpha, ignoreAlpha);
  });
}

std::vector<uint8_t> PcxRle(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && data[i + run] == data[i]) ++run;
    // A lone byte of 192 or more must be written as a run of 1, since its top two bits would
    // otherwise read as a count; e.g. {5, 5, 5, 200} becomes 0xC3 0x05 0xC1 0xC8.
    if (run > 1 || data[i] >= 192) {
      // The top two bits mark a count; run is at most 63, so it fits in the low six bits.
      out.push_back(static_cast<uint8_t>(192 | run));
      out.push_back(data[i]);
    } else {
      out.push_back(data[i]);
    }
    i += run;
  }
  return out;
}

int32_t TPcxSpec::BytesPerLine() const {
  // Example: width 4 at 1 bit gives (4 + 7) / 8 = 1 byte, and at 8 bits gives 4 bytes; planes do
  // not enter this count.
  return bytesPerLine >= 0 ? bytesPerLine : (width * bits + 7) / 8;
}

std::vector<uint8_t> TPcxSpec::Build() const {
  std::vector<uint8_t> out(128, 0);
  // The header takes 128 bytes and unset fields stay zero; offset 0 holds 10.
  out[0] = 10;
  out[1] = version;
  out[2] = encoding;
  out[3] = bits;
  auto set16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  set16(4, xmin);
  set16(6, ymin);
  // The bounds are inclusive, so width 4 from xmin 0 stores 3 as the right edge.
  set16(8, static_cast<uint32_t>(xmin + width - 1));
  set16(10, static_cast<uint32_t>(ymin + height - 1));
  set16(12, dpiX);
  set16(14, dpiY);
  std::copy(headerPalette.begin(),
            headerPalette.begin() + std::min<size_t>(48, headerPalette.size()), out.begin() + 16);
  out[65] = planes;
  set16(66, static_cast<uint32_t>(BytesPerLine()));
  if (encoding == 0) {
    out.insert(out.end(), lines.begin(), lines.end());
  } else if (runsCrossLines) {
    const std::vector<uint8_t> coded = PcxRle(lines.data(), lines.size());
    out.insert(out.end(), coded.begin(), coded.end());
  } else {
    const size_t line = static_cast<size_t>(BytesPerLine());
    // Each line is coded on its own so no run crosses a plane line. The line > 0 test keeps a
    // bytesPerLine of 0 from looping forever, and a short final chunk is coded as it is.
    for (size_t at = 0; line > 0 && at < lines.size(); at += line) {
      const std::vector<uint8_t> coded =
          PcxRle(lines.data() + at, std::min(line, lines.size() - at));
      out.insert(out.end(), coded.begin(), coded.end());
    }
  }
  if (!trailingPalette.empty()) {
    // marker is written as set, so a test can put a different byte before the palette.
    out.push_back(marker);
    out.insert(out.end(), trailingPalette.begin(), trailingPalette.end());
  }
  return out;
}

std::vector<uint8_t> TTgaSpec::Build() const {
  std::vector<uint8_t> out;
  // The id length goes first so a reader can skip the id before the colour map.
  out.push_back(static_cast<uint8_t>(id.size()));
  out.push_back(colorMapType);
  out.push_back(imageType);
  // Eighteen header bytes in all precede the id, colour map and pixels, which are appended as
  // given with no check against the header fields.
  Put16(out, firstEntry);
  Put16(out, mapLength);
  out.push_back(entrySize);
  Put16(out, xOrigin);
  Put16(out, yOrigin);
  Put16(out, width);
  Put16(out, height);
  out.push_back(depth);
  out.push_back(descriptor);
  out.insert(out.end(), id.begin(), id.end());
  out.insert(out.end(), colorMap.begin(), colorMap.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  if (footer) {
    uint32_t extensionOffset = 0;
    if (!extension.empty()) {
      // The extension offset is its byte position from the file start, right after the pixels; it
      // stays 0 without an extension.
      extensionOffset = static_cast<uint32_t>(out.size());
      out.insert(out.end(), extension.begin(), extension.end());
    }
    Put32(out, extensionOffset);
    // The second footer word is written as 0 (no developer directory).
    Put32(out, 0);
    const char signature[18] = "TRUEVISION-XFILE.";
    // The 17 characters plus the terminating NUL make up the 18 signature bytes.
    out.insert(out.end(), signature, signature + 18);
  }
  return out;
}

std::vector<uint8_t> TTgaExtension::Build() const {
  std::vector<uint8_t> e(495, 0);
  // The first word is the area's own size, 495, low byte first.
  e[0] = 495 & 0xFF;
  e[1] = 495 >> 8;
  // The author takes up to 40 bytes from offset 2; shorter text leaves zeros after it and longer
  // text is cut.
  std::memcpy(e.data() + 2, author.data(), std::min<size_t>(40, author.size()));
  for (int i = 0; i < 6; ++i) {
    // Six 16-bit words from offset 367, each low byte first, in the order of the date array.
    e[367 + 2 * i] = static_cast<uint8_t>(date[i]);
    e[368 + 2 * i] = static_cast<uint8_t>(date[i] >> 8);
  }
  std::memcpy(e.data() + 379, jobName.data(), std::min<size_t>(40, jobName.size()));
  e[471] = key[0];
  e[472] = key[1];
  e[473] = key[2];
  const uint16_t words[4] = {aspect[0], aspect[1], gamma[0], gamma[1]};
  // Aspect numerator and denominator, then gamma numerator and denominator, as four low-byte-first
  // words from offset 474.
  for (int i = 0; i < 4; ++i) {
    e[474 + 2 * i] = static_cast<uint8_t>(words[i]);
    e[475 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  return e;
}

}  // namespace simpletest
