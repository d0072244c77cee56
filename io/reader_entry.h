// How a reader family declares itself to the rest of the system: the format it reads (type,
// names, extensions, the open dialog's filter text), how its content is recognised, how a
// file, a stream or a preview is read with named options, how its frames or pages are
// counted, and how its format is described. Each family defines its entries beside its code
// (io/bmp/bmp_entry.cpp, ...); io/format_table.cpp lists them. The I/O component, detection,
// the preview and the open dialog loop over that table instead of naming formats.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/qvtypes.h"
#include "io/file_types.h"
#include "io/progress.h"
#include "io/registry.h"
#include "raster/bitmap.h"

class TStream;
class TIOParams;

// What a caller asks of one read besides the parameters record.
struct TQVReadOptions {
  // Only the parameters: the header is read, no pixel is decoded.
  bool Preview = false;
  // The file's transparency becomes an alpha mask (BMP: only with BMP_HandleTransparency).
  bool WithAlpha = true;
  // The embedded colour profile is read (previews skip the work).
  bool WithProfile = true;
  // Streams carry a 12-byte stream header before the image (the component's StreamHeaders):
  // TIFF then counts offsets from the start of the stream, TIFF and PCX check the header.
  bool StreamHeaders = false;
  // Options that change what is decoded (a reduced first picture, say) belong here too.
};

// The options of a load, and those of a preview (parameters only, no profile).
TQVReadOptions QVLoadOptions(bool streamHeaders);
TQVReadOptions QVPreviewOptions();

// What an entry keeps from one read to the next of the same component (a GIF's composed
// canvas, so that frames asked for in order cost one decode each).
class TQVReaderState {
 public:
  virtual ~TQVReaderState() = default;
};

// One read: the bytes, where the image and what was learned go, and the options.
struct TQVReadJob {
  TQVReadJob(TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress)
      : Stream(stream), Bitmap(bitmap), Params(params), Progress(progress) {}

  TStream& Stream;  // from its position
  TQVBitmap& Bitmap;
  TIOParams& Params;
  TProgressRec& Progress;  // failure sets its abort flag with the reason
  TQVReadOptions Options;
  // The stream is a file opened for this read: no stream header can stand before the image.
  bool WholeFile = false;
  // The component's state of this entry; nullptr when nothing is kept between reads.
  std::unique_ptr<TQVReaderState>* State = nullptr;

  // --- filled by the reader
  std::unique_ptr<TQVMask> Alpha;  // the transparency found, for the bitmap's alpha channel
  int32_t Images = 0;              // images (frames, pages) in the file, where it counts them
  // The component's background colour, in and out (PNG takes it and gives back the file's,
  // GIF gives its own).
  TColor Background = 0;
  // Where a frame read on its own lies on its canvas (the view moves its layer there).
  bool HasPosition = false;
  TPoint Position;
};

// A content test at its place in detection's fixed order: steps run by ascending number and
// the first that names a type wins. size is the stream's size from its position as a signed
// 32-bit number, head its first 16 bytes (zero past the end). The test reads the stream from
// its position and need not put it back. Steps 1 to 7 are stream headers and signatures, 8 to
// 25 directory and header plausibility tests, 26 the JPEG scan, 27 the plug-in rows' tests,
// 28 camera raw.
struct TQVContentProbe {
  int32_t Step = 0;
  TIOFileType (*Test)(TStream& stream, int64_t size, const uint8_t* head) = nullptr;
};

// What the open dialog needs to know to preview a format's files.
struct TQVPreviewTraits {
  // The reader's ImageCount tells how many frames or pages a file holds.
  bool HasFrames = false;
  // Counts them from the file's own directory without reading an image (nullptr: the
  // parameters of a preview read tell). The stream is a whole file; its position is kept.
  int32_t (*CountFrames)(TStream& file) = nullptr;
  // The frames are an animation, which the open dialog may play at once.
  bool Animated = false;
  // Whether the last read delivered less than the full image (a preview read reduced).
  bool (*ReadReduced)(const TIOParams& params) = nullptr;
};

struct TQVReaderEntry {
  // --- the format: its registry row (the reader fills in the read function)
  TQVFileFormatInfo Format;

  // --- reading: the image at the stream's position into job.Bitmap
  void (*Read)(TQVReadJob& job) = nullptr;
  // A load may resample the image to equal resolutions afterwards (AutoAdjustDPI).
  bool AdjustsDPI = true;

  // --- detection by content (none: the format is known by its extension only)
  std::vector<TQVContentProbe> Probes;

  // --- frames or pages, and what a preview read delivers
  TQVPreviewTraits Preview;

  // --- describing: what follows the format's name in its description (" LZW")
  std::string (*Describe)(const TIOParams& params) = nullptr;
};

// A registry row's description of a format (no entry points yet).
TQVFileFormatInfo QVFormatRow(TIOFileType fileType, const char* fullName, const char* extensions,
                              const char* suitableExtension, TPreviewParams dialogPage);

// The text of code in a list of texts for 0, 1, 2, ...; empty outside it.
inline const char* QVEnumText(int32_t code, std::initializer_list<const char*> texts) {
  return code < 0 || code >= static_cast<int32_t>(texts.size()) ? "" : texts.begin()[code];
}
