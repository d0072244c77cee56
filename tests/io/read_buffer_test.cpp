// The read buffer over a stream that holds its bytes in memory (read where they are) and over
// one that does not say so (read through the buffer, a small one here): the same bytes, the
// same ends of data and the same stream position afterwards, whatever the mix of calls.
#include <gtest/gtest.h>

#include <random>

#include "io/read_buffer.h"
#include "raster/stream.h"

namespace {

// A stream over memory that does not say so, as a file stream would not.
class THidden : public TStream {
 public:
  explicit THidden(const std::vector<uint8_t>& bytes)
      : inner_(bytes.data(), static_cast<int64_t>(bytes.size())) {}
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() override { return inner_.Size(); }

 private:
  TReadOnlyMemoryStream inner_;
};

// What one mix of calls gave: every byte seen, every count, and where the stream stood.
std::vector<int64_t> Walk(TStream& stream, uint32_t seed, int64_t start, int64_t limit) {
  std::vector<int64_t> seen;
  stream.SetPosition(start);
  {
    TQVReadBuffer in(stream, limit, 16);
    std::mt19937 rng(seed);
    for (int step = 0; step < 200; ++step) {
      const int64_t n = rng() % 40;
      switch (rng() % 5) {
        case 0: {
          uint8_t b = 0;
          seen.push_back(in.GetByte(b) ? b : -1);
          break;
        }
        case 1: {
          const uint8_t* p = in.Take(n);
          seen.push_back(p == nullptr ? -1 : n);
          if (p != nullptr) seen.insert(seen.end(), p, p + n);
          break;
        }
        case 2: {
          std::vector<uint8_t> out(static_cast<size_t>(n));
          const int64_t got = in.Read(out.data(), n);
          seen.push_back(got);
          seen.insert(seen.end(), out.begin(), out.begin() + got);
          break;
        }
        case 3:
          seen.push_back(in.Skip(n));
          break;
        default: {
          int64_t available = 0;
          const uint8_t* p = in.Window(available, 1 + n % 8);
          // How much is buffered differs between the two; the bytes asked for do not.
          const int64_t use = std::min<int64_t>(available, 1 + n % 8);
          seen.push_back(use);
          seen.insert(seen.end(), p, p + use);
          in.Consume(use);
          break;
        }
      }
      seen.push_back(in.Left());
      seen.push_back(in.AtEnd());
    }
  }
  seen.push_back(stream.Position());
  return seen;
}

}  // namespace

TEST(ReadBuffer, BytesInMemoryReadInPlaceEqualBytesReadThroughTheBuffer) {
  std::vector<uint8_t> bytes(3000);
  std::mt19937 rng(3);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  for (uint32_t seed = 0; seed < 40; ++seed) {
    for (auto [start, limit] :
         {std::pair<int64_t, int64_t>{0, -1}, {100, 700}, {2900, -1}, {5, 0}}) {
      TReadOnlyMemoryStream memory(bytes.data(), static_cast<int64_t>(bytes.size()));
      THidden hidden(bytes);
      ASSERT_NE(memory.BytesInMemory(), nullptr);
      ASSERT_EQ(hidden.BytesInMemory(), nullptr);
      EXPECT_EQ(Walk(memory, seed, start, limit), Walk(hidden, seed, start, limit))
          << "seed " << seed << " start " << start << " limit " << limit;
    }
  }
}
