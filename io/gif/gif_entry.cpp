// What the rest of the system knows of the GIF reader.
#include "io/gif/gif_compose.h"
#include "io/gif/read_gif.h"
#include "io/reader_entry.h"

namespace {

// The component keeps the last canvas, so that frames asked for in order cost one decode
// each.
class TComposerState : public TQVReaderState {
 public:
  TQVGIFComposer Composer;
};

TQVGIFComposer& ComposerOf(TQVReadJob& job, TQVGIFComposer& own) {
  if (job.State == nullptr) return own;
  if (!*job.State) *job.State = std::make_unique<TComposerState>();
  return static_cast<TComposerState&>(**job.State).Composer;
}

void Read(TQVReadJob& job) {
  if (job.Options.Preview) {
    ReadGIFStream(job.Stream, job.Bitmap, job.Images, job.Params, job.Progress, true, job.Alpha,
                  !job.Options.WithAlpha);
    return;
  }
  // The image is the frame composed on the logical screen, or with GIF_RAWLoad the frame
  // alone at its position.
  TQVGIFComposer own;
  job.Images = ComposerOf(job, own).Read(job.Stream, job.Params, job.Progress, job.Bitmap);
  if (job.Progress.IsAborting()) return;
  const TIOParams& p = job.Params;
  job.Background = TRGB2TColor(p.GIF_FlagTranspColor ? p.GIF_TranspColor : p.GIF_Background);
  if (p.GIF_RAWLoad && !job.Bitmap.IsEmpty()) {
    job.HasPosition = true;
    job.Position = Point(p.GIF_XPos, p.GIF_YPos);
  }
}

TIOFileType ProbeSignature(TStream&, int64_t size, const uint8_t* head) {
  return size > 13 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F' ? ioGIF : ioUnknown;
}

std::string Describe(const TIOParams& params) { return params.GIF_Interlaced ? " Interlaced" : ""; }

}  // namespace

const TQVReaderEntry& QVGIFReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioGIF, "GIF Image", "GIF", "gif", {ppGIF});
    e.Read = Read;
    e.Probes = {{2, ProbeSignature}};
    e.Preview.HasFrames = true;
    e.Preview.Animated = true;
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
