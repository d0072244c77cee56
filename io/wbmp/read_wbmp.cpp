// The wireless bitmap reader. Header: type, fixed header byte, width and height, each a
// multi-byte integer; then the rows, top first.
#include "io/wbmp/read_wbmp.h"

#include <cstring>
#include <string>

#include "io/read_buffer.h"
#include "io/reader_guard.h"
#include "raster/settings.h"

// Each byte shifts the value left by 7 bits and adds its low 7 bits; the first byte with bit 7
// clear ends the number. For example, 0x81 0x00 gives 128.
uint32_t ParseUINTVar(TStream& Stream, bool* complete) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (Stream.Read(&b, 1) != 1) break;
    value = value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) {
      if (complete != nullptr) *complete = true;
      return value;
    }
  }
  if (complete != nullptr) *complete = false;
  return value;
}

void WBMPReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview) {
  uint32_t fields[4] = {0, 0, 0, 0};
  // Type, fixed header, width and height are read in this order; any number left unfinished fails
  // the read before the rest are used.
  for (uint32_t& field : fields) {
    bool complete = false;
    field = ParseUINTVar(Stream, &complete);
    if (!complete) {
      Progress.Fail("WBMP: the header ends inside a number or holds one of more than 28 bits");
      return;
    }
  }
  const uint32_t type = fields[0], fixedHeader = fields[1], width = fields[2], height = fields[3];
  if (type != 0 || fixedHeader != 0) {
    Progress.Fail("WBMP: type " + std::to_string(type) + " with header " +
                  std::to_string(fixedHeader) + " is not supported (only type 0)");
    return;
  }
  if (width == 0 || height == 0) {
    Progress.Fail("WBMP: image size " + std::to_string(width) + " x " + std::to_string(height));
    return;
  }
  // Size and parameters are filled before the Preview return, so a preview gets them too.
  IOParams.BitsPerSample = 1;
  IOParams.SamplesPerPixel = 1;
  IOParams.Width = IOParams.OriginalWidth = static_cast<int32_t>(width);
  IOParams.Height = IOParams.OriginalHeight = static_cast<int32_t>(height);
  const TQVGlobalSettings& g = QVGlobalSettings();
  IOParams.SetDpiX(g.DefaultDPIX);
  IOParams.SetDpiY(g.DefaultDPIY);
  IOParams.SetImageCount(1);
  IOParams.FreeColorMap();
  if (Preview) return;

  // Without a signature a short file is as likely not a bitmap at all: every row must be there.
  const int64_t rowBytes = (int64_t{width} - 1) / 8 + 1;
  const int64_t left = QVStreamBytesLeft(Stream);
  // The size check comes before the guard and the allocation, so a too-short stream never
  // allocates the bitmap.
  if (left < rowBytes * height) {
    Progress.Fail("WBMP: " + std::to_string(width) + " x " + std::to_string(height) + " needs " +
                  std::to_string(rowBytes * height) + " bytes of rows, the file holds " +
                  std::to_string(left));
    return;
  }
  if (!QVGuardImageSize(width, height, 1, left, 1, Progress, "WBMP")) return;
  if (!Bitmap.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height), qv1g)) {
    Progress.Fail("WBMP: not enough memory for a " + std::to_string(width) + " x " +
                  std::to_string(height) + " image");
    return;
  }
  TQVReadBuffer in(Stream, rowBytes * height);
  const double per1 = 100.0 / height;
  for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
    const uint8_t* src = in.Take(rowBytes);
    if (src == nullptr) {
      Progress.Fail("WBMP: the data ends at row " + std::to_string(y) + " of " +
                    std::to_string(height));
      return;
    }
    // Rows are copied byte for byte as stored, padding bits included.
    std::memcpy(Bitmap.Scanline(y), src, static_cast<size_t>(rowBytes));
    // If Report returns false, the read stops with the rows copied so far kept in the bitmap.
    if (!Progress.Report(static_cast<int32_t>(Trunc(y * per1)))) return;
  }
}
