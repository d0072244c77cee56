// Very large blocks are faulted in by the helper from their end, without their contents
// changing, and a block freed while the helper is at it is let go of before it is unmapped.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "raster/storage.h"
#include "raster/storage_prefault.h"

namespace {

constexpr size_t kSize = kQVPrefaultMinSize + 12345;

// Whether the page holding byte `at` of block is in memory.
bool Resident(void* block, size_t at) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* start = static_cast<uint8_t*>(block) + at / page * page;
  unsigned char in = 0;
  return mincore(start, page, &in) == 0 && (in & 1) != 0;
}

bool BecomesResident(void* block, size_t at, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!Resident(block, at)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(StoragePrefault, LargeBlocksAreFaultedInAheadAndKeepWhatIsWritten) {
  auto* block = static_cast<uint8_t*>(QVSystemAlloc(kSize));
  ASSERT_NE(block, nullptr);
  // Rows written while the helper works keep their bytes.
  std::memset(block + kSize - 5000, 0x5A, 5000);
  std::memset(block, 0xA5, 5000);
  EXPECT_TRUE(BecomesResident(block, kSize / 2, std::chrono::seconds(30)));
  EXPECT_TRUE(BecomesResident(block, 4096 * 2, std::chrono::seconds(30)));
  EXPECT_EQ(block[kSize - 1], 0x5A);
  EXPECT_EQ(block[kSize - 5000], 0x5A);
  EXPECT_EQ(block[4999], 0xA5);
  EXPECT_EQ(block[kSize / 2], 0);
  QVSystemFree(block, kSize);
}

// Pages of the block in memory.
size_t ResidentPages(void* block, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  if (mincore(block, size, in.data()) != 0) return in.size();
  size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

// Stop returns only once the helper has let go of the block: pages dropped right after it
// stay dropped. (Returning while the helper is still faulting in a chunk would bring some of
// them back, and unmapping there would pull the pages from under it.)
TEST(StoragePrefault, StopReturnsOnlyAfterTheHelperHasLetGo) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    void* block = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    QVPrefaultStart(block, kSize);
    // The helper starts at the end: once the last page is in, it is at work on the block.
    ASSERT_TRUE(BecomesResident(block, kSize - 1, std::chrono::seconds(30)));
    QVPrefaultStop(block, kSize);
    ASSERT_EQ(madvise(block, kSize, MADV_DONTNEED), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ResidentPages(block, kSize), 0u);
    munmap(block, kSize);
  }
}

TEST(StoragePrefault, BlocksFreedAtOnceOrSwitchedOffAreLeftAlone) {
  // Freed before or while the helper gets to them: each free returns, and the next block
  // (often at the same address) is whole.
  for (int i = 0; i < 4; ++i) {
    void* block = QVSystemAlloc(kSize);
    ASSERT_NE(block, nullptr);
    if (i % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QVSystemFree(block, kSize);
  }
  const bool was = QVSetPrefault(false);
  auto* block = static_cast<uint8_t*>(QVSystemAlloc(kSize));
  ASSERT_NE(block, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Resident(block, kSize / 2)) << "switched off, pages come only when written";
  QVSystemFree(block, kSize);
  QVSetPrefault(was);
  // Smaller blocks are not faulted in ahead either.
  block = static_cast<uint8_t*>(QVSystemAlloc(kQVPrefaultMinSize / 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Resident(block, kQVPrefaultMinSize / 4));
  QVSystemFree(block, kQVPrefaultMinSize / 2);
}

TEST(StoragePrefault, AHeldHelperFaultsNothingInUntilReleasedAndStopStillReturns) {
  QVPrefaultHold();
  auto* block = static_cast<uint8_t*>(QVSystemAlloc(kSize));
  ASSERT_NE(block, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ResidentPages(block, kSize), 0u) << "held: nothing faulted in";
  QVPrefaultRelease();
  EXPECT_TRUE(BecomesResident(block, kSize / 2, std::chrono::seconds(30)));
  QVSystemFree(block, kSize);
  // Held while it works on a block: freeing the block lets it go at once.
  block = static_cast<uint8_t*>(QVSystemAlloc(kSize));
  ASSERT_TRUE(BecomesResident(block, kSize - 1, std::chrono::seconds(30)));
  QVPrefaultHold();
  QVSystemFree(block, kSize);
  QVPrefaultRelease();
}

}  // namespace
