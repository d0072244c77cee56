// The icon reader. An icon file may also be a BMP file with the icon extension, and its
// images may be PNG streams.
#include <algorithm>
#include <string>
#include <vector>

#include "io/bmp/read_bmp.h"
#include "io/ico/icon_format.h"
#include "io/ico/icon_image.h"
#include "io/ico/read_ico.h"
#include "io/png/read_png.h"
#include "raster/settings.h"

namespace {

// The depth an entry announces: its bit count, else the bits its colour count needs, else 24.
int32_t EntryBitCount(const TIconDirectoryEntry& entry) {
  if (entry.field2 != 0) return entry.field2;
  const int32_t bits = BitsForColorCount(entry.colorCount);
  return bits != 0 ? bits : 24;
}

// A 256 x 256 image listed only with width bytes of 0 whose alpha starts within the top 66
// rows was not written as a 256 x 256 icon.
void ValidateLargeIcon(bool anyEntryWidth, int32_t height, const TIconPixelResult& pixels) {
  if (anyEntryWidth || height != 256 || pixels.firstAlphaRow < 0) return;
  if (height - 1 - pixels.firstAlphaRow < 66) throw EQVException("Not valid 256x256 Icon");
}

}  // namespace

void ICOReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha,
                   bool ValidateLargeIcons) {
  const int64_t start = Stream.Position();
  TIconDirectoryEntry entry;
  bool anyEntryWidth = false;
  if (!IOParams.IsResource) {
    TIconDirectoryHeader header;
    if (!ReadIconDirectoryHeader(Stream, header)) {
      Progress.Fail("ICO: the file ends inside its directory header");
      return;
    }
    if (header.reserved == 0x4D42) {
      // "BM": a bitmap file under the icon's name.
      Stream.SetPosition(start);
      const int64_t size = Stream.Size();
      BMPReadStream(Stream, Bitmap, static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)),
                    IOParams, Progress, Preview, false, AlphaChannel, IgnoreAlpha);
      return;
    }
    if (header.count == 0) {
      // Nothing to show: an empty directory is not an image, whatever index is asked for.
      Progress.Fail("ICO: the directory lists no images");
      return;
    }
    const int32_t index = IOParams.ICO_ImageIndex;
    if (index < 0 || index >= header.count) return;
    IOParams.SetImageCount(header.count);
    for (TIOICOSize& size : IOParams.ICO_Sizes) size = TIOICOSize{};
    for (int32_t i = 0; i < std::min<int32_t>(header.count, 16); ++i) {
      TIconDirectoryEntry e;
      if (!ReadIconDirectoryEntry(Stream, e)) break;
      IOParams.ICO_Sizes[i] = TIOICOSize{IconEntrySize(e.widthByte), IconEntrySize(e.heightByte)};
      IOParams.ICO_BitCount[i] = EntryBitCount(e);
      anyEntryWidth = anyEntryWidth || e.widthByte != 0;
    }
    Stream.SetPosition(start + 6);
    for (int32_t i = 0; i <= index; ++i) {
      if (!ReadIconDirectoryEntry(Stream, entry)) {
        Progress.Fail("ICO: the file ends inside its directory");
        return;
      }
    }
    if (static_cast<int64_t>(entry.offset) + 40 >= Stream.Size()) {
      Progress.Fail("ICO: image " + std::to_string(index) + " lies past the end of the file");
      return;
    }
    if (entry.offset < 6 + 16 * static_cast<int64_t>(header.count)) {
      // Image data cannot lie inside the directory that lists it.
      Progress.Fail("ICO: image " + std::to_string(index) + " points into the directory");
      return;
    }
    Stream.SetPosition(start + entry.offset);
  }

  const TIconInfoHeader info = ReadIconInfoHeader(Stream);
  if (IsPNGSignature(info.raw)) {
    // The PNG stream's own parameters replace the icon's (a single image).
    Stream.SetPosition(Stream.Position() - 40);
    ReadPNGStream(Stream, Bitmap, IOParams, Progress, false);
    return;
  }
  if (IOParams.IsResource) {
    IOParams.SetImageIndex(0);
    IOParams.ICO_Sizes[0] = TIOICOSize{info.width, info.height / 2};
    entry.widthByte = info.width;
    entry.heightByte = info.height / 2;
  }
  int32_t width = entry.widthByte != 0 ? entry.widthByte : info.width;
  int32_t height = entry.heightByte != 0 ? entry.heightByte : info.height / 2;
  if (entry.widthByte != 0 && info.width != 0 && entry.widthByte != info.width &&
      info.width < 2048 && info.height < 2048) {
    width = info.width;
    height = info.height / 2;
  }
  const TQVGlobalSettings& settings = QVGlobalSettings();
  IOParams.SetDpiX(IconDpi(info.xPelsPerMeter, settings.DefaultDPIX));
  IOParams.SetDpiY(IconDpi(info.yPelsPerMeter, settings.DefaultDPIY));
  int32_t depth = info.bitCount != 0 ? info.bitCount : entry.field2;
  if (depth == 0) depth = BitsForColorCount(entry.colorCount);
  if (depth == 0) {
    Progress.Fail("ICO: the image gives no depth");
    return;
  }
  IOParams.BitsPerSample = depth > 8 ? 8 : depth;
  IOParams.SamplesPerPixel = depth > 8 ? (depth == 32 ? 4 : 3) : 1;
  IOParams.FreeColorMap();
  std::vector<TRGB> colors;
  if (depth <= 8) {
    colors = ReadIconColorTable(Stream, 1 << depth);
    IOParams.SetColorMapCount(static_cast<int32_t>(colors.size()));
    std::copy(colors.begin(), colors.end(), IOParams.ColorMap());
  }
  IOParams.Width = IOParams.OriginalWidth = width;
  IOParams.Height = IOParams.OriginalHeight = height;
  if (Preview) return;

  TQVPixelFormat format = depth == 1 ? qv1g : qv24RGB;
  if (IOParams.IsNativePixelFormat) {
    switch (depth) {
      case 1:
        format = qv1g;
        break;
      case 4:
      case 8:
        format = qv8p;
        break;
      case 24:
      case 32:
        format = qv24RGB;
        break;
      default:
        throw EQVException("Unsupported pixel format");
    }
  } else if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) {
    // No decoder for it: an empty picture reported as read would hide the failure.
    Progress.Fail("ICO: images of " + std::to_string(depth) + " bits are not supported");
    return;
  }
  TIconPixelJob job;
  job.width = width;
  job.height = height;
  job.depth = depth;
  job.nativeIndices = format == qv8p;
  job.background = IOParams.ICO_Background;
  job.colorMap = &colors;
  TIconPixelResult pixels;
  if (!DecodeIconImage(Stream, Bitmap, format, job, IgnoreAlpha, AlphaChannel, Progress, "ICO",
                       pixels))
    return;
  if (ValidateLargeIcons && depth == 32) ValidateLargeIcon(anyEntryWidth, height, pixels);
  if (!IgnoreAlpha) {
    AlphaChannel->SyncFull();
    if (AlphaChannel->Full()) AlphaChannel.reset();
  }
}

int32_t IconFileImageCount(TStream& Stream) {
  const int64_t start = Stream.Position();
  TIconDirectoryHeader header;
  const bool read = ReadIconDirectoryHeader(Stream, header);
  Stream.SetPosition(start);
  if (!read || header.reserved != 0 || (header.type != 1 && header.type != 2)) return 0;
  return header.count;
}
