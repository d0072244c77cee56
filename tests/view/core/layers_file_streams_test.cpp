// The streams bitmap blocks pass through: a window onto part of a stream, and zlib streams
// inflated as they are read and deflated as they are written, in reads and writes of any size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/qvtypes.h"
#include "raster/stream.h"
#include "view/core/layers_file_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Half noise, half runs: large enough that the compressed data spans several input chunks.
Bytes Sample(size_t size) {
  Bytes data(size);
  std::mt19937 random(7);
  for (size_t i = 0; i < size; ++i)
    data[i] = (i / 4096) % 2 == 0 ? static_cast<uint8_t>(random()) : uint8_t(i / 4096);
  return data;
}

Bytes Compress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// Everything the stream gives, read `step` bytes at a time.
Bytes ReadAll(TStream& stream, size_t step) {
  Bytes out, chunk(step);
  for (int64_t got; (got = stream.Read(chunk.data(), static_cast<int64_t>(step))) > 0;)
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);
  return out;
}

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQVException& e) {
    return e.what();
  }
  return "";
}

TEST(InflateStream, ReadsOfAnySizeGiveTheDataAndLeaveTheSourceAtTheBlockEnd) {
  const Bytes data = Sample(700000);
  const Bytes packed = Compress(data);
  ASSERT_GT(packed.size(), size_t{1} << 18) << "more than one input chunk";
  for (size_t step : {size_t{1} << 20, size_t{72003}, size_t{4096}, size_t{7}}) {
    SCOPED_TRACE(step);
    // The block sits between other bytes of the file.
    Bytes file(10, 0xEE);
    file.insert(file.end(), packed.begin(), packed.end());
    file.insert(file.end(), 5, 0xEE);
    TMemoryStream source(file);
    source.SetPosition(10);
    TInflateStream inflated(source, static_cast<int64_t>(packed.size()), "block");
    EXPECT_GE(inflated.Size(), static_cast<int64_t>(data.size())) << "Size bounds what is to come";
    EXPECT_EQ(ReadAll(inflated, step), data);
    EXPECT_EQ(inflated.Position(), static_cast<int64_t>(data.size()));
    EXPECT_NO_THROW(inflated.Finish());
    EXPECT_EQ(source.Position(), static_cast<int64_t>(10 + packed.size()))
        << "nothing read past the block";
  }
}

TEST(InflateStream, SizeBoundsWhatTheDataCanHold) {
  // A kilobyte of compressed data never inflates to more than about a megabyte, whatever the
  // bitmap header inside claims.
  const Bytes packed = Compress(Bytes(1 << 20, 0));
  ASSERT_LT(packed.size(), 1100u);
  TMemoryStream source(packed);
  TInflateStream inflated(source, static_cast<int64_t>(packed.size()), "block");
  EXPECT_GE(inflated.Size(), int64_t{1} << 20);
  EXPECT_LT(inflated.Size(), int64_t{2} << 20);
}

TEST(InflateStream, DamagedCutAndOverlongDataRaiseNamingTheBlock) {
  const Bytes data = Sample(50000);
  const Bytes packed = Compress(data);
  Bytes corrupt = packed;
  for (size_t i = 20; i < corrupt.size(); i += 5) corrupt[i] ^= 0x5A;
  const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
  const struct {
    const char* what;
    Bytes block;
    size_t read;  // bytes asked for before Finish
    std::string message;
  } cases[] = {
      {"corrupt data", corrupt, data.size(), "layer 3 is damaged"},
      {"data cut in the middle", cut, data.size(), "layer 3 is cut short"},
      {"a checksum cut off", Bytes(packed.begin(), packed.end() - 2), data.size(),
       "layer 3 is cut short"},
      {"more data than asked for", packed, data.size() - 1, "layer 3 holds more than its bitmap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream source(c.block);
    TInflateStream inflated(source, static_cast<int64_t>(c.block.size()), "layer 3");
    const std::string message = MessageOf([&] {
      Bytes out(c.read);
      inflated.Read(out.data(), static_cast<int64_t>(out.size()));
      inflated.Finish();
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// Inflates `block` (held by source) whole, `step` bytes a read, expecting `data`, and ends it:
// the message raised, empty when none.
std::string InflateWhole(TStream& source, const Bytes& block, const Bytes& data, size_t step) {
  TInflateStream inflated(source, static_cast<int64_t>(block.size()), "layer 2");
  return MessageOf([&] {
    EXPECT_EQ(ReadAll(inflated, step), data);
    inflated.Finish();
  });
}

TEST(InflateStream, CheckValueAcrossTwoInputChunksIsVerified) {
  // Stored blocks of noise, sized so that the four check bytes straddle the end of the first
  // 256 KB input chunk in each possible way; then the same with the check value damaged.
  constexpr size_t kChunk = size_t{1} << 18;
  std::set<size_t> straddles;
  for (size_t n = kChunk - 64; straddles.size() < 3 && n < kChunk; ++n) {
    const Bytes data = Sample(n);
    uLongf size = compressBound(static_cast<uLong>(n));
    Bytes packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, data.data(), static_cast<uLong>(n), 0), Z_OK);
    packed.resize(size);
    if (size <= kChunk || size >= kChunk + 4 || !straddles.insert(size).second) continue;
    SCOPED_TRACE(size - kChunk);
    for (bool damaged : {false, true}) {
      Bytes block = packed;
      if (damaged) block[block.size() - 4] ^= 1;
      TMemoryStream source(block);
      const std::string message = InflateWhole(source, block, data, 100000);
      if (damaged)
        EXPECT_NE(message.find("layer 2 is damaged: incorrect data check"), std::string::npos)
            << message;
      else
        EXPECT_EQ(message, "");
    }
  }
  EXPECT_EQ(straddles.size(), 3u);
}

// A source that gives at most three bytes a read, as a pipe may.
class TTrickleStream : public TMemoryStream {
 public:
  explicit TTrickleStream(const Bytes& bytes) : TMemoryStream(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, std::min<int64_t>(count, 3));
  }
};

TEST(InflateStream, CheckValueFromASourceGivingFewBytesAtATime) {
  const Bytes data = Sample(3000);
  for (bool damaged : {false, true}) {
    Bytes block = Compress(data);
    if (damaged) block[block.size() - 3] ^= 4;
    TTrickleStream source(block);
    const std::string message = InflateWhole(source, block, data, 1000);
    EXPECT_EQ(message.find("incorrect data check") != std::string::npos, damaged) << message;
  }
}

// A target that takes `room` bytes and refuses the rest, as a full disk does.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(int64_t room) : room_(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, room_ - Position());
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  int64_t room_;
};

TEST(DeflateStream, WritesOfAnySizeInflateBackAndAFullTargetRaises) {
  const Bytes data = Sample(700000);
  for (size_t step : {data.size(), size_t{65537}, size_t{13}}) {
    SCOPED_TRACE(step);
    TMemoryStream target;
    target.Write("head", 4);
    TDeflateStream deflated(target, Z_DEFAULT_COMPRESSION);
    for (size_t at = 0; at < data.size(); at += step)
      ASSERT_EQ(
          deflated.Write(data.data() + at, static_cast<int64_t>(std::min(step, data.size() - at))),
          static_cast<int64_t>(std::min(step, data.size() - at)));
    const int64_t written = deflated.Finish();
    EXPECT_EQ(written, target.Size() - 4);
    Bytes back(data.size());
    uLongf size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &size, target.Memory() + 4, static_cast<uLong>(written)),
              Z_OK);
    EXPECT_EQ(size, data.size());
    EXPECT_TRUE(back == data);
  }
  TFullStream full(100000);
  const std::string message = MessageOf([&] {
    TDeflateStream deflated(full, Z_DEFAULT_COMPRESSION);
    deflated.Write(data.data(), static_cast<int64_t>(data.size()));
    deflated.Finish();
  });
  EXPECT_EQ(message, "Cannot write the layers file");
}

TEST(StreamWindow, ReadsAndSeeksOnlyWithinItsBytes) {
  const Bytes file = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TMemoryStream source(file);
  source.SetPosition(3);
  TStreamWindow window(source, 4);
  EXPECT_EQ(window.Size(), 4);
  EXPECT_EQ(ReadAll(window, 3), (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(window.Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(ReadAll(window, 10), (Bytes{4, 5, 6}));
  EXPECT_EQ(window.Seek(-1, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(window.Seek(2, TSeekOrigin::soEnd), 4);
}

}  // namespace
