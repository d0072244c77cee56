// The TIFF read from header to bitmap: the chosen directory (page, sub-directory), its
// fields and metadata, the checks that come before any allocation, the bitmap and its mask,
// the pixels, and the upright, profiled result. The EXIF mode hands the block to the EXIF
// decoder.
#include "io/tiff/read_tiff.h"

#include <algorithm>

#include "io/color_lcms.h"
#include "io/exif/exif_orientation.h"
#include "io/exif/exif_read.h"
#include "io/ifd/tiff_tags.h"
#include "io/jpeg/jpeg_markers.h"
#include "io/reader_guard.h"
#include "io/tiff/tiff_context.h"
#include "io/tiff/tiff_row_source.h"
#include "raster/settings.h"

namespace {

// The largest thumbnail an EXIF block is taken to hold.
constexpr int64_t kMaxThumbnailSide = 400;
// Samples per pixel beyond any colour model with its extra samples.
constexpr int32_t kMaxSamples = 64;

}  // namespace

// Steps run in a fixed order: header, directory, fields, checks, allocation, decoding, then
// orientation and colour profile. After the header is read, the directory count is returned even
// when a later step fails.
int32_t TTIFFReaderContext::ReadStream() {
  if (IsEXIFData) return ReadExifBlock();
  int32_t numi = 0;
  // The header is where the stream stands; offsets count from there or from the start.
  const int64_t start = Stream.Position();
  // With TranslateBase, offsets count from the header's position, so a TIFF embedded 1000 bytes
  // into the stream resolves offsets from 1000.
  StreamBase = TranslateBase ? start : 0;
  TTIFFHeader header;
  // A header passed in is used as it stands, and the stream is not read for it.
  if (Header != nullptr) {
    header = *Header;
  } else if (!TIFFReadHeader(Stream, start, header)) {
    Progress.Fail("TIFF: the header is not a TIFF header");
    return 0;
  }
  IFD.Init(Stream, StreamBase, header);
  const int32_t index = Params.TIFF_ImageIndex;
  const bool found = IFD.ReadIFD(index, numi, header.FirstIFD);
  // The count is set for every image except EXIF thumbnails, even when the asked index does not
  // exist.
  if (!IsExifThumb) Params.SetImageCount(numi);
  if (!found) {
    Progress.Fail("TIFF: image " + std::to_string(index) + " does not exist (the file holds " +
                  std::to_string(numi) + ")");
    return numi;
  }
  // A sub-directory replaces the chosen directory when the SubIFDs value at TIFF_SubIndex is
  // nonzero; 0 keeps the main directory, and a negative or unreadable value fails.
  if (Params.TIFF_SubIndex >= 0) {
    const int64_t sub = IFD.ReadInteger(tifftag::SubIFDs, 0, Params.TIFF_SubIndex);
    int32_t count = 0;
    if (sub != 0 && (sub < 0 || !IFD.ReadIFD(0, count, static_cast<uint64_t>(sub)))) {
      Progress.Fail("TIFF: sub-directory " + std::to_string(Params.TIFF_SubIndex) +
                    " cannot be read");
      return numi;
    }
  }
  if (QVReadExifDirectories(Directories, false)) Params.EXIF_HasEXIFData = true;
  ReadFields();
  // A single tile asked for is the image.
  if (Params.TIFF_GetTile >= 0 && TileWidth > 0 && TileLength > 0) {
    ImageWidth = TileWidth;
    ImageHeight = TileLength;
  }
  // ReadColorMap relies on BitsPerSample from ReadFields, so the order of these calls matters.
  ReadColorMap();
  FillImageParams();
  ReadMetadata();
  QVReadExifFields(Directories, Params);
  ReadResolution();

  // EXIF thumbnails may pass with no size here; the old-JPEG path can still decode them, and the
  // check before CheckLayout stops the other paths.
  if ((ImageWidth <= 0 || ImageHeight <= 0) && !IsExifThumb) {
    Progress.Fail("TIFF: the image has no pixels (" + std::to_string(ImageWidth) + " x " +
                  std::to_string(ImageHeight) + ")");
    return numi;
  }
  // A decoder given in the parameters wins over the default; LZW data cannot be read without one.
  LZWDecompFunc =
      Params.TIFF_LZWDecompFunc != nullptr ? Params.TIFF_LZWDecompFunc : DefTIFF_LZWDECOMPFUNC;
  if (Compression == tiffcompression::LZW && LZWDecompFunc == nullptr) {
    Progress.Fail("TIFF: no LZW decoder is installed");
    return numi;
  }
  DecideAlpha();
  // Preview stops here, after every parameter and the alpha decision are filled.
  if (Preview) return numi;
  // Thumbnails larger than 400 pixels on a side are refused before anything is decoded.
  if (IsExifThumb && (ImageWidth > kMaxThumbnailSide || ImageHeight > kMaxThumbnailSide)) {
    Progress.Fail("TIFF: the EXIF thumbnail is larger than a thumbnail");
    return numi;
  }
  if (IsOldJpeg()) {
    ReadOldJpeg();
    // The size is checked again on the decoded bitmap, and Finish runs only when nothing failed.
    if (IsExifThumb && (Bitmap.Width() > kMaxThumbnailSide || Bitmap.Height() > kMaxThumbnailSide))
      Progress.Fail("TIFF: the EXIF thumbnail is larger than a thumbnail");
    if (!Progress.IsAborting()) Finish();
    return numi;
  }
  if (ImageWidth <= 0 || ImageHeight <= 0) {
    Progress.Fail("TIFF: the image has no pixels");
    return numi;
  }
  // Bilevel data in an "RGB" directory is black-is-zero.
  if (BitsPerSample == 1 && SamplesPerPixel == 1 && PhotometricInterpretation == tiffphotometric::RGB)
    PhotometricInterpretation = tiffphotometric::BlackIsZero;
  // Layout and size checks come before allocation, so unsupported or implausible data never
  // allocates a bitmap.
  if (!CheckLayout() || !AllocateImage()) return numi;
  DecodeImage();
  if (!Progress.IsAborting()) Finish();
  return numi;
}

void TTIFFReaderContext::DecideAlpha() {
  const int32_t spp = SamplesPerPixel;
  const int64_t firstExtra = ExtraSamples.empty() ? -1 : ExtraSamples[0];
  // ExtraSamples value 2 is unassociated alpha and 1 associated alpha. A 4-sample RGB image with
  // no ExtraSamples tag still gets alpha from the last clause, and 8-bit grey with a second sample
  // from the third.
  AlphaWanted =
      !IgnoreAlpha && ((spp == 4 && firstExtra == 2) || (spp >= 4 && ExtraSamplesCount >= 1) ||
                       (spp == 2 && BitsPerSample == 8) || (spp >= 2 && firstExtra == 1) ||
                       (spp == 4 && PhotometricInterpretation == tiffphotometric::RGB));
}

bool TTIFFReaderContext::CheckLayout() {
  auto fail = [&](const std::string& why) {
    Progress.Fail("TIFF: " + why);
    return false;
  };
  if (!TIFFIsKnownCompression(Compression))
    return fail("compression " + std::to_string(Compression) + " is not supported");
  // At most 64 samples per pixel; bits above 16 and floating-point samples are refused below.
  if (SamplesPerPixel < 1 || SamplesPerPixel > kMaxSamples)
    return fail(std::to_string(SamplesPerPixel) + " samples per pixel are not supported");
  if (BitsPerSample < 1 || BitsPerSample > 16)
    return fail(std::to_string(BitsPerSample) + " bits per sample are not supported");
  if (SampleFormat == tiffsampleformat::Float) return fail("floating-point samples are not supported");
  if (Compression == tiffcompression::JPEG && BitsPerSample != 8)
    return fail("JPEG data of " + std::to_string(BitsPerSample) + " bits");
  const int32_t p = PhotometricInterpretation;
  switch (p) {
    case tiffphotometric::WhiteIsZero:
    case tiffphotometric::BlackIsZero:
    case tiffphotometric::RGB:
    case tiffphotometric::Palette:
    case tiffphotometric::TransparencyMask:
      break;
    case tiffphotometric::CMYK:
      // A JPEG-coded CMYK image may declare fewer than four samples.
      if (SamplesPerPixel < 4 && Compression != tiffcompression::JPEG) return fail("CMYK with fewer than four samples");
      break;
    case tiffphotometric::YCbCr:
      if (Compression != tiffcompression::JPEG) {
        const int32_t h = YCbCrSubSampling[0], v = YCbCrSubSampling[1];
        // Chroma subsampling must be 1, 2 or 4 in each direction, and only for 8-bit, 3-sample,
        // interleaved data.
        if (BitsPerSample != 8 || SamplesPerPixel != 3 || (h != 1 && h != 2 && h != 4) ||
            (v != 1 && v != 2 && v != 4))
          return fail("YCbCr of this layout is not supported");
        if (PlanarConfiguration == tiffplanar::Separate) return fail("YCbCr in separate planes is not supported");
      }
      break;
    case tiffphotometric::CIELab:
      if (SamplesPerPixel < 3 || (BitsPerSample != 8 && BitsPerSample != 16))
        return fail("CIE L*a*b* of this layout is not supported");
      break;
    default:
      return fail("photometric interpretation " + std::to_string(p) + " is not supported");
  }
  // Tiling is assumed when either tile tag is set, so both sides must then be positive and within
  // the reader limits.
  const bool tiled = TileWidth > 0 || TileLength > 0;
  if (tiled) {
    const TQVReaderLimits& limits = QVReaderLimits();
    if (TileWidth <= 0 || TileLength <= 0 || TileWidth > limits.MaxDimension ||
        TileLength > limits.MaxDimension)
      return fail("tiles of " + std::to_string(TileWidth) + " x " + std::to_string(TileLength));
    if (PlanarConfiguration == tiffplanar::Separate && SamplesPerPixel > 1)
      return fail("tiles in separate planes are not supported");
    if (Params.TIFF_GetTile >= 0) {
      // The stored width and length are reread because ImageWidth may already be the tile's. For a
      // 1000 x 700 image in 256 x 256 tiles this gives 4 x 3 = 12 tiles, indices 0 to 11.
      const int64_t across = (IFD.ReadInteger(tifftag::ImageWidth, 0) + TileWidth - 1) / TileWidth;
      const int64_t down = (IFD.ReadInteger(tifftag::ImageLength, 0) + TileLength - 1) / TileLength;
      if (Params.TIFF_GetTile >= across * down)
        return fail("tile " + std::to_string(Params.TIFF_GetTile) + " does not exist");
    }
  }
  // The stored image must be within the limits and plausible for the data in the stream;
  // a codec can make at most this many bytes of one byte of its data.
  int64_t expansion = 0;
  // Compressions not listed here leave expansion at 0.
  switch (Compression) {
    case tiffcompression::None:
      expansion = 1;
      break;
    case tiffcompression::LZW:
      expansion = 4096;
      break;
    case tiffcompression::Deflate:
    case tiffcompression::AdobeDeflate:
      expansion = 1032;
      break;
    case tiffcompression::PackBits:
      expansion = 128;
      break;
    default:
      break;
  }
  // The bit count is computed in 64 bits and saturated to INT32_MAX for the guard.
  const int64_t bitsPerPixel = int64_t{SamplesPerPixel} * BitsPerSample;
  // left is the stream's length past the base, never negative.
  const int64_t left = std::max<int64_t>(0, Stream.Size() - StreamBase);
  return QVGuardImageSize(ImageWidth, ImageHeight,
                          static_cast<int32_t>(std::min<int64_t>(bitsPerPixel, INT32_MAX)), left,
                          expansion, Progress, "TIFF");
}

TQVPixelFormat TTIFFReaderContext::ChoosePixelFormat() const {
  const int32_t p = PhotometricInterpretation, spp = SamplesPerPixel, bits = BitsPerSample;
  const bool palette = p == tiffphotometric::Palette;
  // One-bit, one-sample, non-palette data stays 1-bit even when native formats are off; every
  // other case then falls to 24-bit RGB.
  if (bits == 1 && spp == 1 && !palette) return qv1g;
  if (!Params.IsNativePixelFormat) return qv24RGB;
  const bool grey = p == tiffphotometric::WhiteIsZero || p == tiffphotometric::BlackIsZero ||
                    p == tiffphotometric::TransparencyMask ||
                    (p == tiffphotometric::RGB && spp < 3 && !(bits == 16 && spp == 1));
  if (palette && spp == 1 && bits <= 8) return qv8p;
  if (grey && spp == 1 && bits <= 8) return qv8g;
  if (grey && spp == 1) return qv16g;
  if (p == tiffphotometric::CMYK &&
      ((bits <= 8 && spp >= 4) || (bits == 16 && spp == 4) || Compression == tiffcompression::JPEG))
    return qvCMYK;
  // A 16-bit, 3-sample RGB image keeps 16 bits a channel only in native mode.
  if (p == tiffphotometric::RGB && bits == 16 && spp == 3) return qv48RGB;
  return qv24RGB;
}

bool TTIFFReaderContext::AllocateImage() {
  PixelFormat = ChoosePixelFormat();
  const int32_t w = static_cast<int32_t>(ImageWidth), h = static_cast<int32_t>(ImageHeight);
  // The size is checked again against the bit count of the chosen format, with -1 in place of the
  // stream length.
  if (!QVGuardImageSize(w, h, QVPixelFormat2BitCount(PixelFormat), -1, 0, Progress, "TIFF"))
    return false;
  if (!Bitmap.Allocate(w, h, PixelFormat)) {
    Progress.Fail("TIFF: cannot allocate a " + std::to_string(w) + " x " + std::to_string(h) +
                  " bitmap");
    return false;
  }
  if (PixelFormat == qv8p) {
    // The map fills the palette up to the shorter of the two; the remaining entries are black, and
    // the used count is set only when a map exists.
    const int32_t count =
        std::min<int32_t>(static_cast<int32_t>(ColorMap.size()), Bitmap.PaletteLength());
    for (int32_t i = 0; i < Bitmap.PaletteLength(); ++i)
      Bitmap.SetPalette(i, i < count ? ColorMap[static_cast<size_t>(i)] : TRGB{0, 0, 0});
    if (count > 0) Bitmap.SetPaletteUsed(count);
  }
  if (IsExifThumb) Bitmap.Fill(0.0);
  if (AlphaWanted) {
    if (!AlphaChannel) AlphaChannel = std::make_unique<TQVMask>();
    // The mask is 8-bit and starts opaque, so pixels the decoder does not reach stay visible.
    AlphaChannel->AllocateBits(w, h, 8);
    AlphaChannel->Fill(255);
  }
  // per1 is the progress share of one row: 100 / 400 rows = 0.25 percent.
  Progress.per1 = 100.0 / h;
  return true;
}

void TTIFFReaderContext::Finish() {
  // Orientations 2 to 8 are turned upright; afterwards both orientation fields read 1, so the turn
  // is not applied again.
  if (Params.TIFF_EnableAdjustOrientation && Orientation >= 2 && Orientation <= 8 &&
      !Bitmap.IsEmpty()) {
    // The mask turns with the image: it rides along as the bitmap's alpha channel.
    const bool withMask = AlphaChannel && AlphaChannel->Width() == Bitmap.Width() &&
                          AlphaChannel->Height() == Bitmap.Height();
    // The mask is copied into the bitmap's alpha channel so it turns with the pixels, then copied
    // back at the new size (a 90-degree turn swaps width and height) and removed from the bitmap.
    if (withMask) Bitmap.AlphaChannel()->CopyFromTQVMask(AlphaChannel.get());
    if (!QVApplyExifOrientation(Bitmap, Orientation)) {
      Progress.Fail("TIFF: cannot allocate the upright bitmap");
      return;
    }
    if (withMask) {
      TQVBitmap* alpha = Bitmap.AlphaChannelOpt();
      AlphaChannel->AllocateBits(alpha->Width(), alpha->Height(), 8);
      for (int32_t y = 0; y < alpha->Height(); ++y)
        std::copy_n(static_cast<const uint8_t*>(alpha->Scanline(y)), alpha->Width(),
                    AlphaChannel->GetScanLine(y));
      Bitmap.RemoveAlphaChannel();
    }
    Params.TIFF_Orientation = 1;
    Params.EXIF_Orientation = 1;
  }
  if (AlphaChannel && AlphaWanted) {
    AlphaChannel->SyncRect();
    AlphaChannel->SyncFull();
  }
  if (!Params.InputICCProfile.IsValid()) return;
  std::unique_ptr<TQVIccTransform> cms;
  // The profile is applied in place only when CMS is enabled and the bitmap is 24-bit RGB.
  if (QVGlobalSettings().EnableCMS && Bitmap.PixelFormat() == qv24RGB)
    cms = TQVIccTransform::Create(Params.InputICCProfile.Data(), TQVIccInput::BGR);
  if (cms) {
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
      void* row = Bitmap.Scanline(y);
      cms->Apply(row, row, Bitmap.Width());
    }
  } else {
    // Without a transform, the profile is attached to the bitmap.
    Bitmap.ColorProfile.Assign(Params.InputICCProfile);
  }
}

int32_t TTIFFReaderContext::ReadExifBlock() {
  TQVExifThumbnail thumbnail;
  const int32_t directories = QVReadExif(Stream, Params, &thumbnail);
  // A negative count from QVReadExif means the block has no TIFF header.
  if (directories < 0) {
    Progress.Fail("TIFF: the header is not a TIFF header");
    return 0;
  }
  QVTakeExifThumbnail(thumbnail, Params);
  return directories;
}

void TIFFReadStream(TQVBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const TTIFFHeader* Header) {
  // Each call builds its own context, so no state is kept between reads.
  TTIFFReaderContext context(Bitmap, Stream, IOParams, Progress, AlphaChannel);
  context.Preview = Preview;
  context.TranslateBase = TranslateBase;
  context.IgnoreAlpha = IgnoreAlpha;
  context.IsExifThumb = IsExifThumb;
  context.IsEXIFData = IsEXIFData;
  context.Header = Header;
  numi = context.ReadStream();
}
