/*
 * Lays out TIFF files in memory from TFile and TDir descriptions. TFile::Build writes the
 * byte-order mark and version, then has TWriter place each page in turn: its chunks, its
 * sub-directories, any tag data too big for an entry's value slot, and finally the entry table,
 * each piece on an even offset. Each directory's start is written back into the previous link
 * slot, so the pages chain from the header. The patch hook runs last, on the finished bytes.
 */
#include "tests/support/tiff_writer.h"

#include <algorithm>

namespace tifftest {

namespace {

// Size of one value of a TIFF field type; every type not listed counts as 8, which covers
// rationals (5, 10) and the 8-byte types such as 16.
int TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    default:
      return 8;
  }
}

class TWriter {
 public:
  TWriter(bool bigEndian, bool bigTiff) : big_(bigEndian), bigTiff_(bigTiff) {}
  Bytes out;

  void Put(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Big-endian puts the most significant byte first: Put(0x0102, 2) gives 01 02, little-endian
      // 02 01. Only the low `bytes` bytes of v are written.
      const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
      out.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  void PutAt(size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
      out[at + i] = static_cast<uint8_t>(v >> shift);
    }
  }
  // Pads to an even length, so that the next offset taken from out.size() is even.
  void Align() {
    if (out.size() % 2 != 0) out.push_back(0);
  }
  // Width of an entry's value field and of every offset slot: 4 bytes in classic TIFF, 8 in
  // BigTIFF.
  int Slot() const { return bigTiff_ ? 8 : 4; }

  // The bytes of a tag's data in file order.
  Bytes Data(const TTag& t) {
    // Raw bytes win over values. Rationals are written as 4-byte halves, so the values {1, 2} of
    // type 5 give 8 bytes, one RATIONAL.
    if (!t.bytes.empty()) return t.bytes;
    TWriter w(big_, bigTiff_);
    const int size = TypeSize(t.type);
    if (t.type == 5 || t.type == 10) {
      for (uint64_t v : t.values) w.Put(v, 4);
    } else {
      for (uint64_t v : t.values) w.Put(v, size);
    }
    return w.out;
  }

  // Writes dir (its chunks, sub-directories, out-of-line data, then the entries) and returns
  // where its entries start and where its next-directory offset lies.
  uint64_t WriteDir(const TDir& dir, size_t& nextAt) {
    std::vector<TTag> tags = dir.tags;
    if (!dir.chunks.empty()) {
      // Chunks go before the entries so their offsets are known when the entries are written; tags
      // 324/325 when tiled, 273/279 otherwise.
      TTag offsets{static_cast<uint16_t>(dir.tiled ? 324 : 273), 4, {}, {}, 0};
      TTag counts{static_cast<uint16_t>(dir.tiled ? 325 : 279), 4, {}, {}, 0};
      for (const Bytes& chunk : dir.chunks) {
        Align();
        offsets.values.push_back(out.size());
        counts.values.push_back(chunk.size());
        out.insert(out.end(), chunk.begin(), chunk.end());
      }
      // In BigTIFF both become type 16, 8 bytes a value.
      if (bigTiff_) offsets.type = counts.type = 16;
      tags.push_back(offsets);
      // writeCounts false leaves out the byte-count tag altogether.
      if (dir.writeCounts) tags.push_back(counts);
    }
    // Each sub-directory is written whole first, its own next-directory link left at 0, and its
    // start becomes one value of the pointer tag.
    for (const auto& [tag, subs] : dir.subDirs) {
      TTag pointer{tag, 4, {}, {}, 0};
      for (const TDir& sub : subs) {
        size_t ignored = 0;
        pointer.values.push_back(WriteDir(sub, ignored));
      }
      tags.push_back(pointer);
    }
    // Entries are written in ascending tag order; stable_sort keeps tags with equal numbers in
    // their given order.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TTag& a, const TTag& b) { return a.tag < b.tag; });
    // Out-of-line data first.
    std::vector<Bytes> data(tags.size());
    std::vector<uint64_t> where(tags.size(), 0);
    for (size_t i = 0; i < tags.size(); ++i) {
      data[i] = Data(tags[i]);
      // Data larger than the slot is stored before the entries and the entry holds its offset:
      // three SHORTs (6 bytes) go out of line in classic TIFF, two (4 bytes) stay inline.
      if (static_cast<int>(data[i].size()) > Slot()) {
        Align();
        where[i] = out.size();
        out.insert(out.end(), data[i].begin(), data[i].end());
      }
    }
    Align();
    const uint64_t start = out.size();
    Put(tags.size(), bigTiff_ ? 8 : 2);
    for (size_t i = 0; i < tags.size(); ++i) {
      const TTag& t = tags[i];
      // An explicit count is written as given, even if the data disagrees; otherwise it is bytes
      // over type size, e.g. 8 bytes of RATIONAL give 1.
      const uint64_t count = t.count != 0 ? t.count : data[i].size() / TypeSize(t.type);
      Put(t.tag, 2);
      Put(t.type, 2);
      Put(count, bigTiff_ ? 8 : 4);
      if (static_cast<int>(data[i].size()) > Slot()) {
        Put(where[i], Slot());
      } else {
        Bytes value = data[i];
        // Inline data is left-aligned in the slot and padded with zeros.
        value.resize(static_cast<size_t>(Slot()), 0);
        out.insert(out.end(), value.begin(), value.end());
      }
    }
    // The caller writes the next page's start into this slot; left at 0 it ends the chain.
    nextAt = out.size();
    Put(0, Slot());
    return start;
  }

 private:
  bool big_, bigTiff_;
};

}  // namespace

TDir& TDir::Add(uint16_t tag, uint16_t type, std::vector<uint64_t> values) {
  Remove(tag);
  tags.push_back(TTag{tag, type, std::move(values), {}, 0});
  return *this;
}

TDir& TDir::Text(uint16_t tag, const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return Raw(tag, 2, b);
}

TDir& TDir::Raw(uint16_t tag, uint16_t type, const Bytes& bytes) {
  Remove(tag);
  tags.push_back(TTag{tag, type, {}, bytes, 0});
  return *this;
}

TDir& TDir::Rational(uint16_t tag, uint64_t numerator, uint64_t denominator) {
  return Add(tag, 5, {numerator, denominator});
}

TDir& TDir::Remove(uint16_t tag) {
  tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const TTag& t) { return t.tag == tag; }),
             tags.end());
  return *this;
}

Bytes TFile::Build() const {
  TWriter w(bigEndian, bigTiff);
  // The lead zero bytes come first, and every offset counts from the buffer start, so offsets
  // include the lead.
  w.out.assign(lead, 0);
  w.out.push_back(static_cast<uint8_t>(bigEndian ? 'M' : 'I'));
  w.out.push_back(static_cast<uint8_t>(bigEndian ? 'M' : 'I'));
  size_t firstAt;
  // BigTIFF header: version 43, offset size 8, a zero word, then an 8-byte first-directory slot.
  if (bigTiff) {
    w.Put(43, 2);
    w.Put(8, 2);
    w.Put(0, 2);
    firstAt = w.out.size();
    w.Put(0, 8);
  } else {
    w.Put(42, 2);
    firstAt = w.out.size();
    w.Put(0, 4);
  }
  size_t linkAt = firstAt;
  std::vector<uint64_t> starts;
  for (const TDir& page : pages) {
    size_t nextAt = 0;
    const uint64_t start = w.WriteDir(page, nextAt);
    // The header's slot for the first page, then each page's next-directory slot, receives this
    // page's start.
    w.PutAt(linkAt, start, w.Slot());
    linkAt = nextAt;
    starts.push_back(start);
  }
  // patch sees the finished layout and the directory starts and may overwrite any byte.
  if (patch) patch(w.out, starts);
  return w.out;
}

TDir Page(int width, int height, int samples, int bits, int photometric, int compression,
          std::vector<Bytes> chunks, int rowsPerStrip) {
  TDir d;
  d.Add(256, 4, {static_cast<uint64_t>(width)});
  d.Add(257, 4, {static_cast<uint64_t>(height)});
  // BitsPerSample repeats bits once for each sample.
  d.Add(258, 3, std::vector<uint64_t>(static_cast<size_t>(samples), static_cast<uint64_t>(bits)));
  d.Add(259, 3, {static_cast<uint64_t>(compression)});
  d.Add(262, 3, {static_cast<uint64_t>(photometric)});
  d.Add(277, 3, {static_cast<uint64_t>(samples)});
  // Without rowsPerStrip the whole height is one strip.
  d.Add(278, 4, {static_cast<uint64_t>(rowsPerStrip > 0 ? rowsPerStrip : height)});
  d.chunks = std::move(chunks);
  return d;
}

Bytes PackRows(const std::vector<uint32_t>& samples, int width, int height, int samplesPerPixel,
               int bits, bool bigEndian) {
  Bytes out;
  const size_t perRow = static_cast<size_t>(width) * samplesPerPixel;
  for (int y = 0; y < height; ++y) {
    // 16-bit samples take two bytes each in the file's byte order; other depths are packed bit by
    // bit.
    if (bits == 16) {
      for (size_t i = 0; i < perRow; ++i) {
        const uint32_t v = samples[y * perRow + i];
        out.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
        out.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
      }
      continue;
    }
    uint64_t acc = 0;
    int filled = 0;
    for (size_t i = 0; i < perRow; ++i) {
      // Each sample is masked to `bits` and shifted in, and whole bytes leave from the top of acc:
      // bits 4 with samples 1, 2, 3 give 0x12, then 0x30 at row end.
      acc = acc << bits | (samples[y * perRow + i] & ((1u << bits) - 1));
      filled += bits;
      while (filled >= 8) {
        out.push_back(static_cast<uint8_t>(acc >> (filled - 8)));
        filled -= 8;
      }
    }
    // A partial byte at the end of a row is filled with zero bits on the right.
    if (filled > 0) out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
  }
  return out;
}

}  // namespace tifftest
