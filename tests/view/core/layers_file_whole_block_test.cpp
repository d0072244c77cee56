// Compressed bitmap blocks of the layers file read whole and inflated in one call: the same
// bitmaps as the streaming road, rows written in place, and the same errors for damaged,
// cut and overlong blocks and for a file cut short while it is read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/whole_inflate.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "tests/support/whole_inflate_road.h"

namespace {

using Bytes = std::vector<uint8_t>;

using qvtest::TWholeRoad;

// A photo-like bitmap of the format (rows of gradients and noise), with an alpha channel
// when asked.
std::unique_ptr<TQVBitmap> Picture(TQVPixelFormat format, bool alpha) {
  auto b = std::make_unique<TQVBitmap>(301, 67, format);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < b->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b->Scanline(y));
    for (int64_t i = 0; i < b->RowLen(); ++i) {
      noise = noise * 1103515245 + 12345;
      row[i] = static_cast<uint8_t>(i / 3 + y + ((noise >> 16) & 3));
    }
  }
  if (alpha)
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) b->AlphaChannel()->SetPixels_qv8(x, y, uint8_t(x ^ y));
  return b;
}

// The block as a layers file stores it: its 32-bit size, then the zlib stream.
Bytes CompressedBlock(TQVBitmap& bitmap) {
  TMemoryStream stream;
  LayersWriteBlock(stream, bitmap, kLayersStoreZlib, 0);
  return stream.Data();
}

struct TOutcome {
  bool loaded = false;
  std::string error;
};

// Reads the block (size first) into `bitmap` on the road asked for.
TOutcome Read(TStream& stream, bool whole, TQVBitmap& bitmap) {
  TWholeRoad road(whole);
  TOutcome outcome;
  try {
    uint32_t size = 0;
    stream.Read(&size, 4);
    outcome.loaded = LayersReadBlock(stream, size, kLayersStoreZlib, 4, bitmap);
  } catch (const EQVException& e) {
    outcome.error = e.what();
  }
  return outcome;
}

TOutcome Read(const Bytes& block, bool whole, TQVBitmap& bitmap) {
  TMemoryStream stream(block);
  return Read(stream, whole, bitmap);
}

bool SameImage(TQVBitmap& a, TQVBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
      a.Location() != b.Location() || a.HasAlphaChannel() != b.HasAlphaChannel())
    return false;
  const int64_t bytes = QVBitmapRowLen(a.Width(), a.BitCount(), 8);
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Scanline(y), b.Scanline(y), static_cast<size_t>(bytes)) != 0) return false;
    if (a.HasAlphaChannel() &&
        std::memcmp(a.AlphaChannel()->Scanline(y), b.AlphaChannel()->Scanline(y), static_cast<size_t>(a.Width())) != 0)
      return false;
  }
  return true;
}

// Where the rows of a memory bitmap lie: the whole road keeps them top first as they were
// inflated, an ordinary allocation keeps them bottom-up.
bool RowsTopFirst(TQVBitmap& b) {
  return static_cast<uint8_t*>(b.Scanline(1)) - static_cast<uint8_t*>(b.Scanline(0)) == b.RowLen();
}

TEST(LayersWholeBlock, EveryFormatAndStorageReadsAsOnTheStreamingRoad) {
  for (TQVPixelFormat format : {qv1g, qv8p, qv8g, qv16g, qv24RGB, qv32RGB, qv48RGB, qv32f}) {
    for (bool platform : {false, true}) {
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(std::to_string(format) + (platform ? " platform" : " memory") + (alpha ? " alpha" : ""));
        const auto source = Picture(format, alpha);
        const Bytes block = CompressedBlock(*source);
        TQVBitmap whole, streamed;
        if (platform) {
          whole.SetLocation(qvTBitmap);
          streamed.SetLocation(qvTBitmap);
        }
        const TOutcome w = Read(block, true, whole);
        const TOutcome s = Read(block, false, streamed);
        EXPECT_EQ(w.loaded, s.loaded);
        EXPECT_EQ(w.error, s.error);
        if (!s.loaded) continue;  // the platform refuses some formats on both roads
        EXPECT_TRUE(SameImage(whole, streamed));
        if (!platform) {
          EXPECT_TRUE(RowsTopFirst(whole)) << "inflated in place";
          EXPECT_FALSE(RowsTopFirst(streamed));
        }
      }
    }
  }
}

TEST(LayersWholeBlock, DamagedCutAndOverlongBlocksFailAsOnTheStreamingRoad) {
  const auto picture = Picture(qv24RGB, true);
  const Bytes block = CompressedBlock(*picture);
  Bytes corrupt = block;
  for (size_t i = 300; i < corrupt.size(); i += 97) corrupt[i] ^= 0x5A;
  Bytes badCheck = block;
  badCheck.back() ^= 1;
  // A size that claims more bytes than the file holds (the block is the file's end): the
  // stream ends before the file does, which both roads accept.
  Bytes claimsMore = block;
  const uint32_t more = static_cast<uint32_t>(block.size() - 4 + 100);
  std::memcpy(claimsMore.data(), &more, 4);
  // The stream ends half-way through the bitmap.
  Bytes half(block.begin(), block.begin() + static_cast<ptrdiff_t>(block.size() / 2));
  const uint32_t halfSize = static_cast<uint32_t>(half.size() - 4);
  std::memcpy(half.data(), &halfSize, 4);
  // The stream holds a bitmap and a byte more.
  Bytes overlong;
  {
    TMemoryStream raw;
    picture->SaveRAWToBufferOrStream(nullptr, &raw, true);
    Bytes data = raw.Data();
    data.push_back(9);
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    overlong.resize(4 + size);
    ASSERT_EQ(compress2(overlong.data() + 4, &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    overlong.resize(4 + size);
    const uint32_t size32 = static_cast<uint32_t>(size);
    std::memcpy(overlong.data(), &size32, 4);
  }
  const struct {
    const char* what;
    Bytes bytes;
    bool loads;
  } cases[] = {
      {"corrupt data", corrupt, false},      {"a wrong check value", badCheck, false},
      {"a size past the end", claimsMore, true}, {"cut half-way", half, false},
      {"a byte past the bitmap", overlong, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQVBitmap whole, streamed;
    const TOutcome w = Read(c.bytes, true, whole);
    const TOutcome s = Read(c.bytes, false, streamed);
    EXPECT_EQ(w.loaded, c.loads);
    EXPECT_EQ(w.error.empty(), c.loads);
    EXPECT_EQ(w.error, s.error);
    EXPECT_EQ(w.loaded, s.loaded);
    if (c.loads) EXPECT_TRUE(SameImage(whole, streamed));
  }
}

// A file that another program cuts short while it is read: its size said more than its reads
// then give.
class TCutWhileRead : public TMemoryStream {
 public:
  TCutWhileRead(const Bytes& data, int64_t cutAt) : TMemoryStream(data), cutAt_(cutAt) {}
  int64_t Read(void* buffer, int64_t count) override {
    count = std::min(count, cutAt_ - Position());
    return count > 0 ? TMemoryStream::Read(buffer, count) : 0;
  }

 private:
  int64_t cutAt_;
};

TEST(LayersWholeBlock, AFileCutShortWhileReadFailsCleanlyAsOnTheStreamingRoad) {
  const auto picture = Picture(qv24RGB, false);
  const Bytes block = CompressedBlock(*picture);
  TQVBitmap whole, streamed;
  TCutWhileRead wholeFile(block, static_cast<int64_t>(block.size()) - 500);
  TCutWhileRead streamedFile(block, static_cast<int64_t>(block.size()) - 500);
  const TOutcome w = Read(wholeFile, true, whole);
  const TOutcome s = Read(streamedFile, false, streamed);
  EXPECT_EQ(w.error, "The layers file is damaged (layer 4: the compressed bitmap cannot be read)");
  EXPECT_EQ(w.error, s.error);
  EXPECT_TRUE(whole.IsEmpty());
}

}  // namespace
