/*
 * Keeps a bounded queue of named undo steps, each with an optional deep copy of a bitmap, and a
 * running byte total. The total always equals the sum of the kept steps' Bytes. Push drops the
 * oldest steps to make room before it copies, then Trim enforces the limit again while always
 * keeping the newest step.
 */
#include "geometry/undo_store.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "raster/bitmap.h"

// A negative limit is stored as 0. With 0, only a null or empty bitmap, whose footprint is 0,
// still gets a snapshot.
TQVUndoStore::TQVUndoStore(int64_t maxBytes) : maxBytes_(maxBytes < 0 ? 0 : maxBytes) {}

TQVUndoStore::~TQVUndoStore() = default;

int64_t QVBitmapFootprint(TQVBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->IsEmpty()) return 0;
  // Each palette entry counts as three bytes.
  int64_t bytes = bitmap->RowLen() * bitmap->Height() + int64_t{3} * bitmap->PaletteLength();
  if (TQVBitmap* alpha = bitmap->AlphaChannelOpt()) bytes += alpha->RowLen() * alpha->Height();
  return bytes;
}

bool TQVUndoStore::Push(const std::string& name, TQVBitmap* bitmap, TQVUndoSource source) {
  TQVUndoStep step;
  step.Name = name;
  step.Source = source;
  const int64_t bytes = QVBitmapFootprint(bitmap);
  if (bitmap != nullptr && bytes <= maxBytes_) {
    // Make room first so the copy does not briefly hold two limits' worth of memory.
    while (!steps_.empty() && bytes_ + bytes > maxBytes_) {
      bytes_ -= steps_.front().Bytes;
      steps_.pop_front();
    }
    try {
      auto copy = std::make_unique<TQVBitmap>();
      copy->Assign(bitmap);
      // A copy whose emptiness differs from the source's is discarded, so the step keeps only its
      // name.
      if (copy->IsEmpty() == bitmap->IsEmpty()) {
        step.Snapshot = std::move(copy);
        step.Bytes = bytes;
      }
    } catch (const std::bad_alloc&) {
      // An undo step must never make the operation itself fail: keep the name only.
    }
  }
  const bool kept = step.Snapshot != nullptr;
  // A step without a snapshot adds 0 bytes.
  bytes_ += step.Bytes;
  steps_.push_back(std::move(step));
  Trim();
  return kept;
}

void TQVUndoStore::Clear() {
  steps_.clear();
  bytes_ = 0;
}

const std::string& TQVUndoStore::LastName() const {
  static const std::string none;
  return steps_.empty() ? none : steps_.back().Name;
}

void TQVUndoStore::SetMaxBytes(int64_t value) {
  maxBytes_ = value < 0 ? 0 : value;
  Trim();
}

void TQVUndoStore::Trim() {
  // The newest step always stays (possibly without its snapshot).
  while (steps_.size() > 1 && bytes_ > maxBytes_) {
    bytes_ -= steps_.front().Bytes;
    steps_.pop_front();
  }
}

std::string UndoStepName(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Names longer than 255 characters are truncated.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
