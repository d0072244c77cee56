// Readers of formats whose decoders are not written yet. Each has its final signature and
// a body that fails cleanly (sets the abort flag with "... not supported yet"). Whoever
// writes one moves its declaration into the reader's own header (io/read_gif.h, ...),
// deletes its body from pending_readers.cpp and includes the new header where it is used.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

// numi receives the frame count.
void ReadGIFStream(TStream& Stream, TQVBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreTransparency);
// numi receives the number of directories of the main chain; header: an already-read TIFF
// header or nullptr.
void TIFFReadStream(TQVBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const void* Header);
void ReadPcxStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, int32_t Size,
                   TProgressRec& Progress, bool Preview);
void ReadTGAStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha);
void PXMReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
void WBMPReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview);
void ICOReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha,
                   bool ValidateLargeIcons);
void CURReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha);
