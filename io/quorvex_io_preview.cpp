// Reading only the parameters of an image (the readers' preview mode), for the open
// dialog's information lines. Nothing here raises to the caller.
#include "io/buffered_read_stream.h"
#include "io/format_table.h"
#include "io/quorvex_io.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "io/wide_file_stream.h"
#include "raster/bitmap.h"

// The reader writes into a scratch bitmap that is thrown away. The result depends only on the
// abort flag, so a reader reports a failure by setting it.
bool TQuorvexIO::PreviewStream(TStream& stream, TIOFileType fileType) {
  TProgressRec progress = MakeProgressRec();
  TQVBitmap scratch;
  if (const TQVReaderEntry* entry = QVReaderEntryOf(fileType)) {
    TQVReadJob job(stream, scratch, *fParams, progress);
    job.Options = QVPreviewOptions();
    entry->Read(job);
  } else {
    const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
    // Internal formats and rows without a read function cannot be previewed through the registry.
    // The final true passes preview mode to ReadFunction.
    if (row == nullptr || row->InternalFormat || !row->ReadFunction) return false;
    row->ReadFunction(stream, scratch, *fParams, progress, true);
  }
  return !Aborting();
}

bool TQuorvexIO::ParamsFromFile(const std::string& fileName, bool bUseExtension) {
  TIOFileType fileType = ioUnknown;
  if (bUseExtension) fileType = QVExtToFileFormat(QVExtractFileExtW(fileName, false));
  return ParamsFromFile(fileName, fileType);
}

bool TQuorvexIO::ParamsFromFile(const std::string& fileName, TIOFileType fileType) {
  if (fileType == ioUnknown) {
    try {
      // Detection that raises counts as unknown, which keeps this call from raising.
      fileType = FindFileFormat(fileName, ffFallbackToExtension);
    } catch (...) {
      fileType = ioUnknown;
    }
  }
  if (fileType == ioUnknown) {
    fParams->FileType = ioUnknown;
    DoFinishWork();
    return false;
  }
  fParams->FileType = fileType;
  fParams->ResetInfo();
  fLastError.clear();
  // Aborting stays set if opening the file or building the buffer raises. It is cleared only once
  // the stream exists.
  fAborting.store(true);
  bool result = true;
  try {
    TQVWideFileStream file(fileName);
    TQVBufferedReadStream buffered(file, 8192, false);
    fAborting.store(false);
    result = PreviewStream(buffered, fileType);
  } catch (const std::exception& e) {
    // A reason a reader already recorded takes precedence over the exception text.
    if (fLastError.empty()) fLastError = e.what();
    result = false;
  } catch (...) {
    result = false;
  }
  // Every failure resets FileType to ioUnknown, so the parameters alone show that nothing was
  // read.
  if (!result || Aborting()) {
    fParams->FileType = ioUnknown;
    result = false;
  }
  // FileName is recorded even when the read failed; the stream variant leaves it alone.
  fParams->FileName = fileName;
  DoFinishWork();
  return result;
}

bool TQuorvexIO::ParamsFromStream(TStream& stream, TIOFileType fileType) {
  if (fileType == ioUnknown) {
    try {
      fileType = FindStreamFormat(stream);
    } catch (...) {
      fileType = ioUnknown;
    }
  }
  if (fileType == ioUnknown) {
    fParams->FileType = ioUnknown;
    DoFinishWork();
    return false;
  }
  fParams->FileType = fileType;
  fParams->ResetInfo();
  fLastError.clear();
  bool result = true;
  try {
    TQVBufferedReadStream buffered(stream, 8192, false);
    // No file is opened here, so the abort flag is cleared only just before the read.
    fAborting.store(false);
    result = PreviewStream(buffered, fileType);
  } catch (const std::exception& e) {
    if (fLastError.empty()) fLastError = e.what();
    result = false;
  } catch (...) {
    result = false;
  }
  if (!result || Aborting()) {
    fParams->FileType = ioUnknown;
    result = false;
  }
  DoFinishWork();
  return result;
}
