#include "raster/storage_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Faulted in this much at a time, so that a block being freed is let go of quickly.
constexpr size_t kChunk = size_t{4} << 20;

std::atomic<bool> gOn{true};

struct TJob {
  uint8_t* block;
  size_t size;
};

// The helper and its queue live for the whole program (never destroyed, so that no
// destructor runs while the helper may still be at work as the program ends).
class TPrefaulter {
 public:
  void Start(void* block, size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!started_) {
        try {
          std::thread(&TPrefaulter::Run, this).detach();
        } catch (...) {
          return;  // no helper: pages fault in as they are written
        }
        started_ = true;
      }
      jobs_.push_back({static_cast<uint8_t*>(block), size});
    }
    wake_.notify_one();
  }

  // Holds (change 1) or releases (-1) the helper.
  void Hold(int change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holds_ += change;
    }
    wake_.notify_all();
  }

  bool Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holds_ > 0;
  }

  void Stop(void* block) {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                               [block](const TJob& job) { return job.block == block; }),
                jobs_.end());
    if (busy_ == block) {
      cancel_ = true;
      wake_.notify_all();  // a held helper lets go too
      letGo_.wait(lock, [&] { return busy_ != block; });
    }
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty() && holds_ == 0; });
      const TJob job = jobs_.front();
      jobs_.pop_front();
      busy_ = job.block;
      cancel_ = false;
      // Chunks start on multiples of kChunk from the block's start, which is page aligned;
      // the last one ends at the block's last page.
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      for (size_t end = (job.size + page - 1) / page * page; end > 0 && !cancel_;) {
        const size_t begin = (end - 1) / kChunk * kChunk;
        lock.unlock();
        // A kernel without this advice refuses it; the pages then fault in when written.
        const bool done = madvise(job.block + begin, end - begin, MADV_POPULATE_WRITE) == 0;
        lock.lock();
        if (!done) break;
        wake_.wait(lock, [&] { return holds_ == 0 || cancel_; });
        end = begin;
      }
      busy_ = nullptr;
      letGo_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, letGo_;
  int holds_ = 0;
  std::deque<TJob> jobs_;
  uint8_t* busy_ = nullptr;
  bool cancel_ = false;
  bool started_ = false;
};

TPrefaulter& Prefaulter() {
  static TPrefaulter* const prefaulter = new TPrefaulter;
  return *prefaulter;
}

}  // namespace

void QVPrefaultStart(void* block, size_t size) {
  if (block == nullptr || size < kQVPrefaultMinSize || !gOn.load(std::memory_order_relaxed))
    return;
  Prefaulter().Start(block, size);
}

void QVPrefaultStop(void* block, size_t size) {
  if (block != nullptr && size >= kQVPrefaultMinSize) Prefaulter().Stop(block);
}

void QVPrefaultHold() { Prefaulter().Hold(1); }

void QVPrefaultRelease() { Prefaulter().Hold(-1); }

bool QVPrefaultHeld() { return Prefaulter().Held(); }

bool QVSetPrefault(bool on) {
  return gOn.exchange(on);
}
