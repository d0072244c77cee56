// The state of one TIFF read: the tags of the chosen directory with their defaults, the
// directory readers of the image, EXIF, GPS and interoperability directories, and the
// caller's bitmap, parameters and options. ReadStream runs the read from the header to the
// upright, profiled bitmap; its stages live in the files named beside each declaration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/exif/exif_read.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/ifd/tiff_tags.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/tiff/tiff_lzw.h"
#include "raster/bitmap.h"

class TStream;
struct TTIFFRowLayout;

class TTIFFReaderContext {
 public:
  TTIFFReaderContext(TQVBitmap& bitmap, TStream& stream, TIOParams& params, TProgressRec& progress,
                     std::unique_ptr<TQVMask>& alphaChannel)
      : Bitmap(bitmap),
        Stream(stream),
        Params(params),
        Progress(progress),
        AlphaChannel(alphaChannel) {}

  // Options of the read (TIFFReadStream's arguments).
  bool Preview = false;
  bool TranslateBase = false;
  bool IgnoreAlpha = false;
  bool IsExifThumb = false;
  bool IsEXIFData = false;
  const TTIFFHeader* Header = nullptr;

  // Runs the read; returns the number of directories in the main chain (read_tiff.cpp).
  int32_t ReadStream();

  // --- the chosen directory (tag numbers in tiff_tags.h)
  int64_t ImageWidth = 0, ImageHeight = 0;
  int32_t SamplesPerPixel = 1;
  int32_t BitsPerSample = 1;
  int64_t RowsPerStrip = 0;
  int64_t TileWidth = 0, TileLength = 0;
  int32_t PhotometricInterpretation = tiffphotometric::RGB;
  int32_t PlanarConfiguration = tiffplanar::Contiguous;
  int32_t Orientation = 1;
  int32_t Compression = tiffcompression::None;
  int32_t SampleFormat = tiffsampleformat::Unsigned;
  int32_t Predictor = tiffpredictor::None;
  int32_t T4Options = 0, T6Options = 0;
  int32_t FillOrder = 1;
  std::string Software;
  int32_t JPEGProc = 0;
  int64_t JPEGInterchangeFormat = 0, JPEGInterchangeFormatLength = 0;
  int32_t JPEGRestartInterval = 0;
  static constexpr int kJPEGComponents = 7;
  int64_t JPEGLosslessPredictors[kJPEGComponents] = {}, JPEGPointTransforms[kJPEGComponents] = {};
  int64_t JPEGQTables[kJPEGComponents] = {}, JPEGDCTables[kJPEGComponents] = {},
          JPEGACTables[kJPEGComponents] = {};
  int32_t ExtraSamplesCount = 0;
  std::vector<int64_t> ExtraSamples;
  int32_t YCbCrSubSampling[2] = {2, 2};
  std::vector<int64_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  // The colour map as 2^BitsPerSample entries of blue, green, red (high bytes of the file's).
  std::vector<TRGB> ColorMap;
  std::vector<int64_t> TransferFunction;
  std::vector<uint8_t> JPEGTables;
  TTIFFLZWDecompFunc LZWDecompFunc = nullptr;

  // The four directory readers: the image's, and its EXIF, GPS and interoperability ones.
  TQVExifDirectories Directories;
  TQVTIFFIFDReader& IFD = Directories.Image;
  int64_t StreamBase = 0;

  // --- set up by the read
  bool AlphaWanted = false;  // the image's extra sample goes to the mask
  TQVPixelFormat PixelFormat = qvnull;

 private:
  friend struct TTIFFRowLayout;
  // Context fields from the chosen directory (tiff_context.cpp).
  void ReadFields();
  void ReadColorMap();
  // Parameters and metadata (tiff_metadata.cpp).
  void FillImageParams();
  void ReadMetadata();
  void ReadResolution();
  // The EXIF mode: the stream is an EXIF block (the EXIF decoder reads it).
  int32_t ReadExifBlock();
  // Whether the sample layout is one this reader decodes; sets the abort flag with the
  // reason when not (read_tiff.cpp).
  bool CheckLayout();
  TQVPixelFormat ChoosePixelFormat() const;
  bool AllocateImage();
  void DecideAlpha();
  // Pixels (tiff_layout.cpp, tiff_jpeg.cpp).
  void DecodeImage();
  bool IsOldJpeg() const;
  void ReadOldJpeg();
  std::vector<uint8_t> StartOfScan() const;
  int32_t StripMCUs(const std::vector<uint8_t>& header) const;
  // The final touches: orientation and the colour profile (read_tiff.cpp).
  void Finish();

 public:
  TQVBitmap& Bitmap;
  TStream& Stream;
  TIOParams& Params;
  TProgressRec& Progress;
  std::unique_ptr<TQVMask>& AlphaChannel;
};
