/*
 * Builds and reads a TGIFFileMap. GIFScanFile walks the file once through a buffered stream, and
 * TMapEvents records each frame's descriptor and data offsets, a hash of the bytes between them,
 * each graphic control by the frame count at which it appeared, and the comments.
 * GIFReadMappedFrame checks one frame's hash and descriptor against the stream. It then fills
 * params from the stored header, comments and control, and decodes that frame alone from its
 * recorded offset.
 */
#include "io/gif/gif_file_map.h"

#include <algorithm>

#include "io/buffered_read_stream.h"
#include "io/gif/read_gif.h"
#include "raster/stream.h"

namespace {

// FNV-1a of the bytes [from, to) of the stream; the position is left at `to`.
uint64_t HashBetween(TStream& stream, int64_t from, int64_t to) {
  // A reversed range gives an empty vector and reads nothing. The count actually read is folded
  // into the seed, so a range cut short by the end of the stream hashes differently from one read
  // in full.
  std::vector<uint8_t> bytes(static_cast<size_t>(to > from ? to - from : 0));
  stream.SetPosition(from);
  const int64_t got =
      bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  uint64_t hash = 0xcbf29ce484222325ULL ^ static_cast<uint64_t>(got);
  for (int64_t i = 0; i < got; ++i)
    hash = (hash ^ bytes[static_cast<size_t>(i)]) * 0x100000001b3ULL;
  stream.SetPosition(to);
  return hash;
}

class TMapEvents : public TGIFWalkEvents {
 public:
  TMapEvents(TStream& stream, TGIFFileMap& map) : stream_(stream), map_(map) {}

  bool WantsControl(int32_t) override { return true; }
  // The frame argument is the number of frames counted so far, so a later control at the same
  // count replaces the earlier one.
  void Control(int32_t frame, const TGIFControl& control) override {
    if (map_.controls.size() <= static_cast<size_t>(frame))
      map_.controls.resize(static_cast<size_t>(frame) + 1);
    map_.controls[static_cast<size_t>(frame)] = control;
  }
  void Comment(std::string text) override { map_.comments.push_back(std::move(text)); }
  bool Frame(int32_t, int64_t descriptorPos, const TGIFDescriptor&) override {
    TGIFFrameEntry entry;
    entry.descriptorPos = descriptorPos;
    // The walk has just passed the descriptor and any local table, so this is where the data
    // starts. HashBetween reads back from descriptorPos and leaves the position here again, so the
    // walk goes on unchanged.
    entry.dataPos = stream_.Position();
    entry.bytesHash = HashBetween(stream_, descriptorPos, entry.dataPos);
    map_.frames.push_back(entry);
    return false;
  }

 private:
  TStream& stream_;
  TGIFFileMap& map_;
};

}  // namespace

void GIFScanFile(TStream& source, TGIFFileMap& map) {
  map = TGIFFileMap{};
  TQVBufferedReadStream stream(source, 65536, false);
  // With no header, or nothing after it, the map stays empty and usable stays false.
  if (!GIFReadHeader(stream, map.header) || stream.Position() >= stream.Size()) return;
  // The walk reports to a progress of its own, so the caller's progress is untouched.
  TQVStandaloneProgress walk;
  bool irregular = false;
  TMapEvents events(stream, map);
  const int32_t frames = GIFWalkBlocks(stream, events, walk.rec, &irregular);
  // This gives one entry for each count 0..frames, with default fields where no control was met.
  map.controls.resize(static_cast<size_t>(frames) + 1);
  map.usable = !irregular;
}

bool GIFReadMappedFrame(TStream& stream, const TGIFFileMap& map, int32_t index, TIOParams& params,
                        TProgressRec& progress, bool preview, TQVBitmap& bitmap,
                        std::unique_ptr<TQVMask>& mask) {
  const bool inFile = index >= 0 && static_cast<size_t>(index) < map.frames.size();
  TGIFDescriptor descriptor;
  if (inFile) {
    const TGIFFrameEntry& entry = map.frames[static_cast<size_t>(index)];
    // The check runs before params are touched, so a changed file returns false with nothing read.
    // The +1 skips the 0x2C byte.
    if (HashBetween(stream, entry.descriptorPos, entry.dataPos) != entry.bytesHash) return false;
    stream.SetPosition(entry.descriptorPos + 1);
    if (!GIFReadDescriptor(stream, descriptor) || stream.Position() != entry.dataPos) return false;
  }
  // An abort at the start returns true with neither params nor bitmap filled.
  if (!progress.Report(0)) return true;
  // Control fields are reset first, so a frame without a control does not keep those of an earlier
  // read into the same params.
  GIFControlToParams(TGIFControl{}, params);
  params.GIF_TranspColor = TRGB{0, 0, 0};
  GIFHeaderToParams(map.header, params);
  params.GIF_Comments.insert(params.GIF_Comments.end(), map.comments.begin(), map.comments.end());
  TGIFControl control;
  if (index >= 0 && static_cast<size_t>(index) < map.controls.size()) {
    control = map.controls[static_cast<size_t>(index)];
    GIFControlToParams(control, params);
  }
  // An index past the frames still gets the header, comments and image count, but no pixels.
  if (inFile)
    GIFReadFrame(stream, map.header, descriptor, control, params, progress, preview, bitmap, mask,
                 false);
  params.SetImageCount(static_cast<int32_t>(map.frames.size()));
  if (!progress.IsAborting()) progress.Report(100);
  return true;
}
