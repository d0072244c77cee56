// The texts of the open dialog that follow from the format registry and a file's
// parameters: the file-type list, the filter index of a name, and the three information
// lines of the preview. Pure functions, free of any window.
#pragma once

#include <cstdint>
#include <string>

#include "io/file_types.h"

class TIOParams;

enum TQVShowFormats { qvsfImagesAndVideos, qvsfImagesOnly, qvsfVideosOnly, qvsfAllOnly };

// The filter list in the dialog's form (descriptions and pattern lists separated by "|"):
// all common graphic files, all files, then JPEG, the other readable formats in registry
// order, the video types and the extended filters; with limitToType >= 0 only that
// type's entry, all common graphic files and all files.
std::string QVBuildOpenFilter(TIOFileType limitToType, TQVShowFormats showFormats,
                              const std::string& extendedFilters);

// The 1-based index of the first entry whose patterns hold "*.ext" (ext without dot,
// any case), or 0 when none does.
int32_t QVFilterIndexOfExt(const std::string& filter, const std::string& ext);
// The 1-based index of the entry of a file type (its first extension), or 0.
int32_t QVFilterIndexOfFileType(const std::string& filter, TIOFileType fileType);

// The three information lines of the preview, top to bottom.
struct TQVPreviewTexts {
  std::string Format;  // "JPEG Image (JPEG) YCbCr"
  std::string Size;    // "640 x 480 pixels, 16M Colors"
  std::string Sizes;   // "97 KB (File), 900 KB (Mem)"
};
// frames: the frame count of the preview; fileSize in bytes.
TQVPreviewTexts QVPreviewTexts(const TIOParams& params, int32_t frames, int64_t fileSize);
// "1,000 bytes" below 1024, else "97 KB" (the size div 1024).
std::string QVByteSizeText(int64_t size);
