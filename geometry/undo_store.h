// The processing component's undo store: named steps, each with a snapshot of a bitmap taken
// before an operation changed it. Kept in memory within a byte limit; the oldest steps are
// dropped first. Nothing reads a snapshot back yet, so the store only has to keep them
// faithfully and cheaply.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class TQVBitmap;

// What a snapshot was taken of (the view's layer operations name the layer forms).
enum TQVUndoSource { qvuImage, qvuLayer, qvuFullLayer };

struct TQVUndoStep {
  std::string Name;
  TQVUndoSource Source = qvuImage;
  // A full copy (pixels, palette, alpha, adjustments); none when it could not be kept.
  std::unique_ptr<TQVBitmap> Snapshot;
  int64_t Bytes = 0;
};

class TQVUndoStore {
 public:
  static constexpr int64_t DefaultMaxBytes = int64_t{512} << 20;

  explicit TQVUndoStore(int64_t maxBytes = DefaultMaxBytes);
  ~TQVUndoStore();
  TQVUndoStore(const TQVUndoStore&) = delete;
  TQVUndoStore& operator=(const TQVUndoStore&) = delete;

  // Records a step with a copy of `bitmap` (none: a step with a name only). A snapshot larger
  // than the whole limit is not kept, but its step is. Returns whether a snapshot was kept.
  bool Push(const std::string& name, TQVBitmap* bitmap, TQVUndoSource source = qvuImage);
  // Redo steps are not kept by this store yet; clearing them is a no-op kept for callers.
  void ClearRedo() {}
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(steps_.size()); }
  // Step 0 is the oldest still kept.
  const TQVUndoStep& Step(int32_t index) const { return steps_.at(static_cast<size_t>(index)); }
  const std::string& LastName() const;
  int64_t Bytes() const { return bytes_; }
  int64_t MaxBytes() const { return maxBytes_; }
  // Lowering the limit drops old steps at once.
  void SetMaxBytes(int64_t value);

 private:
  void Trim();

  std::deque<TQVUndoStep> steps_;
  int64_t bytes_ = 0;
  int64_t maxBytes_;
};

// Bytes a bitmap's pixels, palette and alpha take in memory.
int64_t QVBitmapFootprint(TQVBitmap* bitmap);

// printf-style step names: UndoStepName("Resample %d, %d", w, h).
std::string UndoStepName(const char* format, ...) __attribute__((format(printf, 1, 2)));
