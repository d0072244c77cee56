/*
 * Parses the GIF container: the header with its global colour table, image descriptors with their
 * local tables, and a walk over the blocks that reports control extensions, comments and
 * descriptors to a TGIFWalkEvents object. The header is read first, so the walk starts past the
 * global table. GIFFramePalette later picks between the tables that both reads filled.
 */
#include "io/gif/gif_blocks.h"

#include <cstring>

#include "raster/stream.h"

namespace {

constexpr uint8_t kExtension = 0x21, kDescriptor = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kControlLabel = 0xF9, kCommentLabel = 0xFE;
// Caps the comments one walk reports, counted across all comment extensions.
constexpr int32_t kMaxComments = 65536;

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint16_t LE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A colour table of 2^bits entries, red-green-blue in the file; entries the stream does
// not hold are black.
std::vector<TRGB> ReadTable(TStream& stream, int32_t bits) {
  // Callers pass bits from 1 to 8 (three flag bits plus one), so 2 to 256 entries; bits 3 gives 8
  // entries and 24 bytes.
  const size_t entries = size_t{1} << bits;
  // Zero-filled, so a short read leaves the missing entries black.
  std::vector<uint8_t> raw(entries * 3, 0);
  stream.Read(raw.data(), static_cast<int64_t>(raw.size()));
  std::vector<TRGB> table(entries);
  for (size_t i = 0; i < entries; ++i) table[i] = TRGB{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
  return table;
}

// Seeks past each length-prefixed sub-block until a zero terminator or a failed read.
void SkipSubBlocks(TStream& stream) {
  uint8_t length = 0;
  while (stream.Read(&length, 1) == 1 && length != 0) stream.Seek(length, TSeekOrigin::soCurrent);
}

}  // namespace

bool GIFReadHeader(TStream& stream, TGIFHeader& header) {
  uint8_t h[13] = {};
  const int64_t got = stream.Read(h, 13);
  header.version.assign(reinterpret_cast<const char*>(h), 6);
  header.screenWidth = LE16(h + 6);
  header.screenHeight = LE16(h + 8);
  header.backgroundIndex = h[11];
  header.ratio = h[12];
  header.globalBits = 0;
  header.globalTable.clear();
  header.background = TRGB{0, 0, 0};
  if (got != 13 || std::memcmp(h, "GIF", 3) != 0) return false;
  // Bit 7 of the packed byte flags a global table and its low three bits give the size: 0xF7 gives
  // bits 8, which is 256 entries.
  if (h[10] & 0x80) {
    header.globalBits = (h[10] & 7) + 1;
    header.globalTable = ReadTable(stream, header.globalBits);
    // An index past the table keeps the background black, for example index 5 with a 4-entry
    // table.
    if (header.backgroundIndex < header.globalTable.size())
      header.background = header.globalTable[header.backgroundIndex];
  }
  return true;
}

bool GIFReadDescriptor(TStream& stream, TGIFDescriptor& descriptor) {
  uint8_t d[9];
  if (stream.Read(d, 9) != 9) return false;
  descriptor = TGIFDescriptor{};
  descriptor.left = LE16(d);
  descriptor.top = LE16(d + 2);
  descriptor.width = LE16(d + 4);
  descriptor.height = LE16(d + 6);
  descriptor.interlaced = (d[8] & 0x40) != 0;
  // Kept even without a local table; GIFFramePalette uses it for the grey ramp.
  descriptor.sizeBits = (d[8] & 7) + 1;
  if (d[8] & 0x80) {
    descriptor.localBits = descriptor.sizeBits;
    descriptor.localTable = ReadTable(stream, descriptor.localBits);
  }
  return true;
}

void GIFSkipImageData(TStream& stream) {
  stream.Seek(1, TSeekOrigin::soCurrent);
  SkipSubBlocks(stream);
}

int32_t GIFWalkBlocks(TStream& stream, TGIFWalkEvents& events, TProgressRec& progress,
                      bool* irregular) {
  int32_t frame = 0, comments = 0;
  uint8_t byte = 0;
  while (!progress.IsAborting()) {
    // The end of the stream counts as the trailer.
    if (stream.Read(&byte, 1) != 1 || byte == kTrailer) break;
    if (byte == kExtension) {
      uint8_t label = 0;
      if (stream.Read(&label, 1) != 1) break;
      if (label == kControlLabel) {
        // Block size, flags, delay, transparent index, terminator.
        uint8_t c[6] = {};
        // Remembered so that a control extension not read as such can be skipped from its block
        // size byte, like any other extension.
        const int64_t start = stream.Position();
        const int64_t got = stream.Read(c, 6);
        if (irregular != nullptr && (got != 6 || c[0] != 4 || c[5] != 0)) *irregular = true;
        if (events.WantsControl(frame)) {
          TGIFControl control;
          // Flags 0x09, for example, give disposal 2 and a transparent index.
          control.disposal = (c[1] >> 2) & 7;
          control.transparent = (c[1] & 1) != 0;
          control.delay = LE16(c + 2);
          control.transparentIndex = c[4];
          events.Control(frame, control);
        } else {
          stream.SetPosition(start);
          SkipSubBlocks(stream);
        }
      } else if (label == kCommentLabel) {
        uint8_t length = 0;
        char text[256];
        while (stream.Read(&length, 1) == 1 && length != 0) {
          const int64_t got = stream.Read(text, length);
          // A sub-block holds at most 255 bytes, so the buffer fits it; the text is cut at its
          // first zero byte, within what the read returned.
          const size_t n = strnlen(text, static_cast<size_t>(got > 0 ? got : 0));
          // A file of nothing but tiny comments would otherwise cost far more memory than
          // its own size.
          if (n > 0 && comments < kMaxComments) {
            events.Comment(std::string(text, n));
            ++comments;
          }
        }
      } else {
        SkipSubBlocks(stream);
      }
    } else if (byte == kDescriptor) {
      // The 0x2C byte is already consumed, so its offset is one back.
      const int64_t descriptorPos = stream.Position() - 1;
      TGIFDescriptor descriptor;
      if (!GIFReadDescriptor(stream, descriptor)) break;
      if (!events.Frame(frame, descriptorPos, descriptor)) GIFSkipImageData(stream);
      ++frame;
    }
    // Any other byte is skipped.
  }
  return frame;
}

void GIFFramePalette(const TGIFHeader& header, const TGIFDescriptor& descriptor, TRGB* palette,
                     int32_t* bits, int32_t* count) {
  const std::vector<TRGB>* table = nullptr;
  if (descriptor.localBits > 0) {
    table = &descriptor.localTable;
    *bits = descriptor.localBits;
  } else if (header.globalBits > 0) {
    table = &header.globalTable;
    *bits = header.globalBits;
  } else {
    *bits = descriptor.sizeBits;
  }
  *count = 1 << *bits;
  // All 256 entries are cleared so that those past the table are black.
  for (int32_t i = 0; i < 256; ++i) palette[i] = TRGB{0, 0, 0};
  if (table != nullptr) {
    for (int32_t i = 0; i < *count && i < 256; ++i) palette[i] = (*table)[static_cast<size_t>(i)];
  } else {
    // No table at all: a grey ramp from black to white, so that the pixels are defined.
    for (int32_t i = 0; i < *count; ++i) {
      // bits is at least 1, so count is at least 2; count 4 gives 0, 85, 170, 255.
      const uint8_t v = static_cast<uint8_t>(i * 255 / (*count - 1));
      palette[i] = TRGB{v, v, v};
    }
  }
}
