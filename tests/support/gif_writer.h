// A small GIF writer for tests and benchmarks: files described frame by frame, with an
// LZW encoder that clears the table when it fills, and a code packer for data that breaks
// the rules on purpose. Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Codes packed least significant bit first, each with its own width.
inline std::vector<uint8_t> GifPackCodes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const auto& [code, width] : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

// Codes (code, width) of minimum code size 2 that fill the table: a clear code, index 1,
// then index 1 again until the last entry (4095) is added, with the widths growing to 12.
inline std::vector<std::pair<int, int>> GifFullTableCodes() {
  std::vector<std::pair<int, int>> codes{{4, 3}, {1, 3}};
  int next = 6, width = 3;
  while (next < 4096) {
    codes.push_back({1, width});
    ++next;
    if (next == (1 << width) && width < 12) ++width;
  }
  return codes;
}

// LZW data of indices: a clear code first, a clear code each time the table fills, the
// end code last. The table is a dense child array (code x 256 next bytes), of which only
// the entries set since the last clear are reset.
inline std::vector<uint8_t> GifLzwEncode(const std::vector<uint8_t>& indices, int minCodeSize) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  std::vector<uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  uint64_t bits = 0;
  int count = 0;
  auto put = [&](int code, int width) {
    bits |= static_cast<uint64_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  std::vector<uint16_t> child(size_t{4096} * 256, 0);
  std::vector<uint32_t> used;
  int width = minCodeSize + 1, next = clear + 2;
  put(clear, width);
  if (!indices.empty()) {
    int current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const int k = indices[i];
      const uint32_t slot = static_cast<uint32_t>(current) << 8 | static_cast<uint32_t>(k);
      if (child[slot] != 0) {
        current = child[slot];
        continue;
      }
      put(current, width);
      if (next < 4096) {
        child[slot] = static_cast<uint16_t>(next++);
        used.push_back(slot);
        if (next > (1 << width) && width < 12) ++width;
      } else {
        // The decoder fills its table with the code just written: clear it.
        put(clear, width);
        for (uint32_t u : used) child[u] = 0;
        used.clear();
        width = minCodeSize + 1;
        next = clear + 2;
      }
      current = k;
    }
    put(current, width);
  }
  put(end, width);
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

// Data split into sub-blocks of up to 255 bytes, ended by a zero length.
inline std::vector<uint8_t> GifSubBlocks(const std::vector<uint8_t>& data, bool terminate = true) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  if (terminate) out.push_back(0);
  return out;
}

struct TGifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> indices;     // width x height, rows top first
  std::vector<uint8_t> localTable;  // RGB triples; none when empty
  bool interlaced = false;
  bool control = false;  // write a graphic control extension first
  int disposal = 0, delay = 0;
  bool transparent = false;
  int transparentIndex = 0;
  int minCodeSize = 0;   // 0: from the table size (at least 2)
  bool rawData = false;  // data holds the LZW bytes to write as they are
  std::vector<uint8_t> data;
  std::vector<std::string> comments;  // comment extensions written before the frame
};

struct TGifFile {
  std::string version = "GIF89a";
  int width = 1, height = 1;
  std::vector<uint8_t> globalTable;  // RGB triples; none when empty
  int background = 0, ratio = 0;
  std::vector<std::string> comments;  // written before the first frame
  std::vector<TGifFrame> frames;
  bool trailer = true;

  // Bits of a table of n entries (1 for 2 entries ... 8 for 256).
  static int TableBits(size_t entries) {
    int bits = 1;
    while ((size_t{1} << bits) < entries) ++bits;
    return bits;
  }
  static void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Pads a table to its power of two.
  static void PutTable(std::vector<uint8_t>& out, const std::vector<uint8_t>& table) {
    const size_t entries = size_t{1} << TableBits(table.size() / 3);
    out.insert(out.end(), table.begin(), table.end());
    out.resize(out.size() + entries * 3 - table.size(), 0);
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out(version.begin(), version.end());
    Put16(out, width);
    Put16(out, height);
    const int gbits = globalTable.empty() ? 0 : TableBits(globalTable.size() / 3);
    out.push_back(static_cast<uint8_t>(globalTable.empty() ? 0 : 0x80 | (gbits - 1)));
    out.push_back(static_cast<uint8_t>(background));
    out.push_back(static_cast<uint8_t>(ratio));
    if (!globalTable.empty()) PutTable(out, globalTable);
    auto putComments = [&out](const std::vector<std::string>& texts) {
      for (const std::string& text : texts) {
        out.push_back(0x21);
        out.push_back(0xFE);
        const std::vector<uint8_t> bytes =
            GifSubBlocks(std::vector<uint8_t>(text.begin(), text.end()));
        out.insert(out.end(), bytes.begin(), bytes.end());
      }
    };
    putComments(comments);
    for (const TGifFrame& f : frames) {
      putComments(f.comments);
      if (f.control) {
        const uint8_t control[] = {
            0x21,
            0xF9,
            4,
            static_cast<uint8_t>((f.disposal & 7) << 2 | (f.transparent ? 1 : 0)),
            static_cast<uint8_t>(f.delay),
            static_cast<uint8_t>(f.delay >> 8),
            static_cast<uint8_t>(f.transparentIndex),
            0};
        out.insert(out.end(), control, control + sizeof control);
      }
      out.push_back(0x2C);
      Put16(out, f.left);
      Put16(out, f.top);
      Put16(out, f.width);
      Put16(out, f.height);
      const int lbits = f.localTable.empty() ? 0 : TableBits(f.localTable.size() / 3);
      out.push_back(static_cast<uint8_t>((f.localTable.empty() ? 0 : 0x80 | (lbits - 1)) |
                                         (f.interlaced ? 0x40 : 0)));
      if (!f.localTable.empty()) PutTable(out, f.localTable);
      const int bits = lbits > 0 ? lbits : (gbits > 0 ? gbits : 1);
      const int m = f.minCodeSize > 0 ? f.minCodeSize : (bits < 2 ? 2 : bits);
      out.push_back(static_cast<uint8_t>(m));
      std::vector<uint8_t> coded;
      if (f.rawData) {
        coded = f.data;
      } else {
        // Interlaced frames store their rows in pass order.
        std::vector<uint8_t> rows = f.indices;
        if (f.interlaced) {
          rows.clear();
          const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
          for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < f.height; y += step[pass])
              rows.insert(rows.end(), f.indices.begin() + static_cast<std::ptrdiff_t>(y) * f.width,
                          f.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * f.width);
        }
        coded = GifLzwEncode(rows, m);
      }
      const std::vector<uint8_t> blocks = GifSubBlocks(coded);
      out.insert(out.end(), blocks.begin(), blocks.end());
    }
    if (trailer) out.push_back(0x3B);
    return out;
  }
};

}  // namespace qvtest
