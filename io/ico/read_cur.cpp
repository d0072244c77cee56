// The cursor reader: the icon layout with a hot spot in place of planes and bit count, no
// PNG images and no native pixel formats.
#include <algorithm>
#include <string>
#include <vector>

#include "io/ico/icon_format.h"
#include "io/ico/icon_image.h"
#include "io/ico/read_ico.h"
#include "raster/settings.h"

void CURReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreAlpha) {
  const int64_t start = Stream.Position();
  TIconDirectoryEntry entry;
  if (IOParams.IsResource) {
    uint8_t hot[4] = {};
    if (Stream.Read(hot, 4) != 4) {
      Progress.Fail("CUR: the data ends before its hot spot");
      return;
    }
    IOParams.CUR_XHotSpot = hot[0] | hot[1] << 8;
    IOParams.CUR_YHotSpot = hot[2] | hot[3] << 8;
  } else {
    TIconDirectoryHeader header;
    if (!ReadIconDirectoryHeader(Stream, header)) {
      Progress.Fail("CUR: the file ends inside its directory header");
      return;
    }
    if (header.count == 0) {
      // Nothing to show: an empty directory is not an image, whatever index is asked for.
      Progress.Fail("CUR: the directory lists no images");
      return;
    }
    const int32_t index = IOParams.CUR_ImageIndex;
    if (index < 0 || index >= header.count) return;
    IOParams.SetImageCount(header.count);
    for (int32_t i = 0; i <= index; ++i) {
      if (!ReadIconDirectoryEntry(Stream, entry)) {
        Progress.Fail("CUR: the file ends inside its directory");
        return;
      }
    }
    IOParams.CUR_XHotSpot = entry.field1;
    IOParams.CUR_YHotSpot = entry.field2;
    if (entry.offset < 6 + 16 * static_cast<int64_t>(header.count)) {
      // Image data cannot lie inside the directory that lists it.
      Progress.Fail("CUR: image " + std::to_string(index) + " points into the directory");
      return;
    }
    Stream.SetPosition(start + entry.offset);
  }

  const TIconInfoHeader info = ReadIconInfoHeader(Stream);
  const int32_t width = IOParams.IsResource ? info.width : IconEntrySize(entry.widthByte);
  const int32_t height = IOParams.IsResource ? info.height / 2 : IconEntrySize(entry.heightByte);
  IOParams.Width = IOParams.OriginalWidth = width;
  IOParams.Height = IOParams.OriginalHeight = height;
  IOParams.SamplesPerPixel = 1;
  const TQVGlobalSettings& settings = QVGlobalSettings();
  IOParams.SetDpiX(IconDpi(info.xPelsPerMeter, settings.DefaultDPIX));
  IOParams.SetDpiY(IconDpi(info.yPelsPerMeter, settings.DefaultDPIY));
  int32_t depth = info.bitCount;
  if (depth == 0) depth = BitsForColorCount(entry.colorCount);
  if (depth == 0) {
    Progress.Fail("CUR: the image gives no depth");
    return;
  }
  IOParams.BitsPerSample = depth;
  const int32_t paletteCount = entry.colorCount != 0
                                   ? (entry.colorCount == 255 ? 256 : entry.colorCount)
                                   : (depth < 31 ? 1 << depth : 0);
  IOParams.FreeColorMap();
  std::vector<TRGB> colors;
  if (paletteCount > 0 && paletteCount <= 256) {
    colors = ReadIconColorTable(Stream, paletteCount);
    IOParams.SetColorMapCount(paletteCount);
    std::copy(colors.begin(), colors.end(), IOParams.ColorMap());
  }
  if (Preview) return;

  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) {
    Progress.Fail("CUR: images of " + std::to_string(depth) + " bits are not supported");
    return;
  }
  // Palette images index 2^depth colours; a short colour table leaves the rest black.
  if (depth <= 8) colors.resize(size_t{1} << depth, TRGB{0, 0, 0});
  TIconPixelJob job;
  job.width = width;
  job.height = height;
  job.depth = depth;
  job.background = IOParams.CUR_Background;
  job.colorMap = &colors;
  TIconPixelResult pixels;
  // The bitmap's format follows the depth, so 1-bit rows never meet a 24-bit row.
  DecodeIconImage(Stream, Bitmap, depth == 1 ? qv1g : qv24RGB, job, IgnoreAlpha, AlphaChannel,
                  Progress, "CUR", pixels);
}
