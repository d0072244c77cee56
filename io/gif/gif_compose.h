// What the I/O component shows of a GIF: with GIF_RAWLoad the frame GIF_ImageIndex asks for
// as it is stored; otherwise what an animation player shows at that frame, frames 0 to it
// drawn on the logical screen (io/gif/gif_canvas.h). A file with a single frame shows that
// frame itself.
//
// Composing frame n from the start costs n + 1 frame decodes. The composer keeps the
// canvas (and the copy kept for "restore previous") of the last frame it composed, and the
// map of the file's frames, while the stream, its place and the options stay the same:
// asking for the frames in order then costs one decode a frame. The results are those of
// composing from the start every time, which the plain path does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/gif/gif_canvas.h"
#include "io/gif/gif_file_map.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"

class TStream;

class TQVGIFComposer {
 public:
  // Reads the GIF at the stream's position into out (its alpha channel holds the
  // transparency) and fills params; returns the frame count. Failures set the abort flag:
  // then out may hold anything and nothing is kept for the next call.
  int32_t Read(TStream& stream, TIOParams& params, TProgressRec& progress, TQVBitmap& out);
  // Drops what was kept.
  void Forget();

  // Compose from the start of the stream on every call, reading each frame with
  // ReadGIFStream, as the reader's description says; kept beside the fast path to test it.
  bool UsePlainPath = false;

 private:
  struct TKey {
    std::string source;
    int64_t start = 0, size = 0;
    uint64_t sample = 0;
    bool native = false;
    bool operator==(const TKey&) const = default;
  };
  TKey KeyFor(TStream& stream, const TIOParams& params);
  // The map for the stream, scanned again when the key changed; null when frames cannot be
  // read through it.
  const TGIFFileMap* MapFor(TStream& stream, const TIOParams& params);
  enum class TOutcome { Done, Changed };
  // One read, through the map when there is one. Changed when the stream no longer
  // matches the map (nothing is shown then).
  TOutcome Compose(TStream& stream, const TGIFFileMap* map, TIOParams& params,
                   TProgressRec& progress, TQVBitmap& out, int32_t& count);
  // Frame `index`, as ReadGIFStream with GIF_ImageIndex = index reads it, with its mask as
  // the alpha channel. Frames report progress of their own only when `reportProgress`.
  // False when the stream no longer matches the map.
  bool ReadFrame(TStream& stream, int64_t start, const TGIFFileMap* map, int32_t index,
                 TIOParams& params, TProgressRec& progress, bool reportProgress, bool preview,
                 TQVBitmap& frame, int32_t& count);
  // The logical screen with nothing drawn on it (all transparent); false when it is empty
  // or too large for the file.
  bool EmptyScreen(TStream& stream, TIOParams& params, TProgressRec& progress, TQVBitmap& out);

  TKey key_;
  bool haveMap_ = false;
  TGIFFileMap map_;
  TGIFCanvas canvas_;
  int32_t composed_ = -1;  // the frame the canvas shows, -1 for none
};

// Names the origin of a stream for the composer: a file by device, inode, size and time of
// change; any other stream by its address.
std::string GIFStreamSource(TStream& stream);
