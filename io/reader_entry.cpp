#include "io/reader_entry.h"

TQVReadOptions QVLoadOptions(bool streamHeaders) {
  TQVReadOptions options;
  options.StreamHeaders = streamHeaders;
  return options;
}

TQVReadOptions QVPreviewOptions() {
  TQVReadOptions options;
  options.Preview = true;
  // No pixels are decoded, so there is no mask to make and no profile to apply.
  options.WithAlpha = false;
  options.WithProfile = false;
  return options;
}

TQVFileFormatInfo QVFormatRow(TIOFileType fileType, const char* fullName, const char* extensions,
                              const char* suitableExtension, TPreviewParams dialogPage) {
  TQVFileFormatInfo row;
  row.FileType = fileType;
  row.FullName = fullName;
  row.Extensions = extensions;
  row.SuitableExtension = suitableExtension;
  row.DialogPage = dialogPage;
  return row;
}
