/*
 * Builds icon files in memory. An image is either its given PNG bytes or a 40-byte info header,
 * palette, bottom-up pixel rows and an optional AND mask; the info* fields let the header disagree
 * with the pixels written. BuildIconFile builds every image first, then writes the 6-byte header,
 * one 16-byte directory entry per image with its size and offset, and the images in order.
 */
#include "tests/support/ico_writer.h"

#include "tests/support/bmp_writer.h"

namespace qvtest {

std::vector<uint8_t> TIconImageSpec::Build() const {
  if (!png.empty()) return png;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(infoWidth >= 0 ? infoWidth : width));
  // Icon headers count the colour and mask rows together, hence twice the height; only -1 selects
  // that default, so other negative heights can be written.
  Put32(out, static_cast<uint32_t>(infoHeight != -1 ? infoHeight : 2 * height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(infoBits >= 0 ? infoBits : bits));
  for (int i = 0; i < 6; ++i) Put32(out, i == 2 || i == 3 ? 3780 : 0);  // 96 dpi
  for (uint32_t c : palette) Put32(out, c);
  // Rows are padded to 4 bytes: width 5 at 4 bits gives (20 + 31) / 32 * 4 = 4 bytes.
  const int64_t rowBytes = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
  for (int32_t k = 0; k < height; ++k) {
    // Rows are stored bottom-up, so the first row written is the picture's last.
    const int32_t y = height - 1 - k;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    // Rows past the end of px are left as zeros.
    for (int32_t x = 0; x < width && y < static_cast<int32_t>(px.size()); ++x) {
      const uint32_t v = px[y][x];
      switch (bits) {
        case 1:
          // The leftmost pixel takes the high bit; at 4 bits an even x takes the high nibble.
          row[x >> 3] |= (v & 1) << (7 - (x & 7));
          break;
        case 4:
          row[x >> 1] |= (v & 15) << (x & 1 ? 0 : 4);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 24:
        case 32: {
          const int step = bits / 8;
          // The value's low byte is written first, then the next two.
          row[step * x] = v & 0xFF;
          row[step * x + 1] = (v >> 8) & 0xFF;
          row[step * x + 2] = (v >> 16) & 0xFF;
          // Without alpha rows the fourth byte is 0.
          if (bits == 32) row[4 * x + 3] = static_cast<uint8_t>(alpha.empty() ? 0 : alpha[y][x]);
          break;
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  if (!andMask.empty()) {
    // The mask has one bit per pixel, padded to 4 bytes: width 16 gives 4 bytes.
    const int64_t andBytes = (static_cast<int64_t>(width) + 31) / 32 * 4;
    for (int32_t k = 0; k < height; ++k) {
      const int32_t y = height - 1 - k;
      std::vector<uint8_t> row(static_cast<size_t>(andBytes), 0);
      for (int32_t x = 0; x < width; ++x) row[x >> 3] |= (andMask[y][x] & 1) << (7 - (x & 7));
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

std::vector<uint8_t> BuildIconFile(int type, const std::vector<TIconEntrySpec>& entries,
                                   int declaredCount) {
  std::vector<std::vector<uint8_t>> images;
  for (const TIconEntrySpec& e : entries) images.push_back(e.image.Build());
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(type));
  // A declared count can differ from the entries written, for damaged files.
  Put16(out, static_cast<uint32_t>(declaredCount >= 0 ? declaredCount
                                                      : static_cast<int>(entries.size())));
  // Image data starts after the header and directory: two entries give 6 + 32 = 38.
  int64_t at = 6 + 16 * static_cast<int64_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TIconEntrySpec& e = entries[i];
    // A dimension of 256 or more is written as 0.
    const int w = e.widthByte >= 0 ? e.widthByte : (e.image.width >= 256 ? 0 : e.image.width);
    const int h = e.heightByte >= 0 ? e.heightByte : (e.image.height >= 256 ? 0 : e.image.height);
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(h));
    out.push_back(static_cast<uint8_t>(e.colorCount));
    out.push_back(0);
    Put16(out, static_cast<uint32_t>(e.field1));
    Put16(out, static_cast<uint32_t>(e.field2 >= 0 ? e.field2 : e.image.bits));
    Put32(out, static_cast<uint32_t>(images[i].size()));
    // An explicit offset is written as given, but the running offset still advances by each
    // image's real size.
    Put32(out, static_cast<uint32_t>(e.offset >= 0 ? e.offset : at));
    at += static_cast<int64_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace qvtest
