// The process-wide format registry: one row per format (type number, description,
// extensions, save-options page, entry points), filled at start-up from the format table
// (io/format_table.h) in its fixed order, and open to formats registered at run time. The
// open dialog builds its filter from it; load dispatch and detection look formats up here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/file_types.h"
#include "io/progress.h"
#include "base/qvtypes.h"

class TStream;
class TQVBitmap;
class TIOParams;
struct TQVReaderEntry;

// Pages of the save-options dialog.
enum TPreviewParamsItem { ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG, ppTGA, ppJ2000 };
using TPreviewParams = TSet<TPreviewParamsItem>;

// Entry points of a format. Readers report failure through progress.Aborting.
using TQVReadImageStream = std::function<void(TStream& stream, TQVBitmap& bitmap, TIOParams& params,
                                              TProgressRec& progress, bool preview)>;
using TQVWriteImageStream =
    std::function<void(TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress)>;
using TQVTryImageStream = std::function<bool(TStream& stream, TIOFileType tryingFormat)>;

struct TQVFileFormatInfo {
  TIOFileType FileType = ioUnknown;
  std::string FullName;
  std::string Extensions;         // without dot, separated by ";"
  std::string SuitableExtension;  // for saving; the first of Extensions when empty
  bool InternalFormat = true;     // true: the component's own loader, chosen by FileType
  TPreviewParams DialogPage;
  TQVReadImageStream ReadFunction;
  TQVWriteImageStream WriteFunction;
  TQVTryImageStream TryFunction;
  // The open dialog: the text shown for the format's patterns (empty: the patterns), and
  // whether the format leads its list of formats.
  std::string FilterText;
  bool FilterFirst = false;
  // Files of this format are the attached view's own (layers, objects): it reads them.
  bool ViewOwnFile = false;
  // The reader of a format this system reads (io/reader_entry.h); nullptr for the others.
  const TQVReaderEntry* Entry = nullptr;
};

// Fills the registry in its fixed order (called on first use; calling it again refills it).
void QVInitFileFormats();
// Frees every row.
void QVFreeFileFormats();
// Every row, in registry order.
const std::vector<std::unique_ptr<TQVFileFormatInfo>>& QVFileFormats();

// The row of a type (none for 0 or an unknown type).
TQVFileFormatInfo* QVFileFormatGetInfo(TIOFileType fileType);
// The row whose extension list holds ext (case-insensitive; a leading "." is dropped).
TQVFileFormatInfo* QVFileFormatGetInfo2(const std::string& ext);
// The index-th extension of a type (empty past the last) and the count.
std::string QVFileFormatGetExt(TIOFileType fileType, int32_t index);
int32_t QVFileFormatGetExtCount(TIOFileType fileType);
// Appends a row (SuitableExtension defaults to the first extension).
void QVFileFormatAdd(const TQVFileFormatInfo& row);
void QVFileFormatRemove(TIOFileType fileType);
TIOFileType QVExtToFileFormat(const std::string& ext);
// The type chosen by a file name's extension; media extensions give ioMPEG or ioWMV.
TIOFileType QVFilenameToFileFormat(const std::string& fileName);
bool IsKnownFormat(const std::string& fileName, bool includeVideo);
// "*.tif;*.tiff;...": every readable extension, or those of one type.
std::string GetAllSupportedFileExtensions(bool includeVideo);
std::string GetFileExtensionsOfType(TIOFileType fileType);
// Clears (installed = false) or restores the GIF row's reader.
void QVUpdateGIFStatus(bool readerInstalled, bool writerInstalled);

// --- helpers on names
// The lower-cased extension of a file name, with or without its dot ("" when none).
std::string QVExtractFileExtW(const std::string& fileName, bool includeDot);
// Whether ext occurs in a list such as "*.mpe;*.mpg;" (a substring test; "*.*" holds all).
bool QVFileExtInExtensions(const std::string& ext, const std::string& list);
// Whether a regular file of that name exists.
bool QVFileExistsW(const std::string& fileName);
// 1 http://, 2 https://, 3 ftp://, else 0.
int32_t QVGetURLTypeW(const std::string& name);
