/*
 * Keeps the format registry as a vector of owned rows, filled on first use: lookups,
 * QVFileFormatAdd and QVFileFormatRemove all pass through EnsureInitialised before touching the
 * rows. Lookups scan the rows in registry order, so the first row that matches a type or an
 * extension wins. Extension lists are split on ";" each time they are read. Matching lower-cases
 * ASCII letters only. The name helpers at the end work on plain strings and never touch the
 * registry.
 */
#include "io/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "io/format_table.h"

namespace {

std::vector<std::unique_ptr<TQVFileFormatInfo>>& Rows() {
  static std::vector<std::unique_ptr<TQVFileFormatInfo>> rows;
  return rows;
}

std::once_flag& InitOnce() {
  static std::once_flag once;
  return once;
}

// call_once runs the lambda at most once per process. The empty check keeps rows put there by an
// earlier explicit QVInitFileFormats. Once the flag is spent, a registry emptied by
// QVFreeFileFormats stays empty until QVInitFileFormats is called again.
void EnsureInitialised() {
  std::call_once(InitOnce(), [] {
    if (Rows().empty()) QVInitFileFormats();
  });
}

// Only A to Z are lowered; other bytes pass through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Empty pieces are skipped: "tif;;tiff;" gives {"tif", "tiff"}, and "" gives nothing. The loop
// also runs at start == size, so a last piece without a trailing ";" is taken.
std::vector<std::string> SplitExtensions(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// Clears first, so a second call replaces every row, including those added at run time, with the
// table's rows.
void QVInitFileFormats() {
  Rows().clear();
  for (TQVFileFormatInfo& row : QVFormatTableRows())
    Rows().push_back(std::make_unique<TQVFileFormatInfo>(std::move(row)));
}

void QVFreeFileFormats() { Rows().clear(); }

const std::vector<std::unique_ptr<TQVFileFormatInfo>>& QVFileFormats() {
  EnsureInitialised();
  return Rows();
}

TQVFileFormatInfo* QVFileFormatGetInfo(TIOFileType fileType) {
  if (fileType == ioUnknown) return nullptr;
  for (auto& row : QVFileFormats())
    if (row->FileType == fileType) return row.get();
  return nullptr;
}

// With an extension listed by two rows, the earlier row is returned; a bare "." or an empty ext
// gives nullptr.
TQVFileFormatInfo* QVFileFormatGetInfo2(const std::string& ext) {
  std::string e = Lower(ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty()) return nullptr;
  for (auto& row : QVFileFormats())
    for (const std::string& x : SplitExtensions(row->Extensions))
      if (Lower(x) == e) return row.get();
  return nullptr;
}

// A negative index and an unknown type both give "", the same as an index past the last extension.
std::string QVFileFormatGetExt(TIOFileType fileType, int32_t index) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr || index < 0) return "";
  const std::vector<std::string> list = SplitExtensions(row->Extensions);
  return index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)] : "";
}

int32_t QVFileFormatGetExtCount(TIOFileType fileType) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  return row == nullptr ? 0 : static_cast<int32_t>(SplitExtensions(row->Extensions).size());
}

// Initialising first keeps the lazy fill from later wiping this row. The copy goes after all
// existing rows, so lookups by type still find an earlier row of the same type.
void QVFileFormatAdd(const TQVFileFormatInfo& row) {
  EnsureInitialised();
  auto added = std::make_unique<TQVFileFormatInfo>(row);
  if (added->SuitableExtension.empty()) {
    const std::vector<std::string> list = SplitExtensions(added->Extensions);
    if (!list.empty()) added->SuitableExtension = list.front();
  }
  Rows().push_back(std::move(added));
}

// Drops every row of that type, not only the first.
void QVFileFormatRemove(TIOFileType fileType) {
  EnsureInitialised();
  auto& rows = Rows();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return r->FileType == fileType; }),
             rows.end());
}

TIOFileType QVExtToFileFormat(const std::string& ext) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo2(ext);
  return row == nullptr ? ioUnknown : row->FileType;
}

// Registry rows are checked before the media lists, so a registered row claiming "mpg" would take
// precedence over ioMPEG.
TIOFileType QVFilenameToFileFormat(const std::string& fileName) {
  const std::string ext = QVExtractFileExtW(fileName, true);
  if (const TQVFileFormatInfo* row = QVFileFormatGetInfo2(ext)) return row->FileType;
  if (QVFileExtInExtensions(ext, "*.mpe;*.mpg;*.mpeg;")) return ioMPEG;
  if (QVFileExtInExtensions(ext, "*.wmv;")) return ioWMV;
  return ioUnknown;
}

bool IsKnownFormat(const std::string& fileName, bool includeVideo) {
  const std::string ext = QVExtractFileExtW(fileName, true);
  if (QVFileFormatGetInfo2(ext) != nullptr) return true;
  return includeVideo && QVFileExtInExtensions(ext, "*.avi;*.mpe;*.mpg;*.mpeg;*.wmv;");
}

std::string GetFileExtensionsOfType(TIOFileType fileType) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  std::string out;
  if (row == nullptr) return out;
  for (const std::string& x : SplitExtensions(row->Extensions)) {
    if (!out.empty()) out += ';';
    out += "*." + Lower(x);
  }
  return out;
}

// Rows without a reader are left out. With no readable row, the video patterns start the result
// with no leading ";".
std::string GetAllSupportedFileExtensions(bool includeVideo) {
  std::string out;
  for (const auto& row : QVFileFormats()) {
    if (!row->ReadFunction) continue;
    const std::string exts = GetFileExtensionsOfType(row->FileType);
    if (exts.empty()) continue;
    if (!out.empty()) out += ';';
    out += exts;
  }
  if (includeVideo) out += out.empty() ? "*.avi;*.mpeg;*.mpg;*.wmv" : ";*.avi;*.mpeg;*.mpg;*.wmv";
  return out;
}

// The entry points come back from the format table's GIF row. When the registry has no GIF row,
// nothing changes.
void QVUpdateGIFStatus(bool readerInstalled, bool writerInstalled) {
  TQVFileFormatInfo* row = QVFileFormatGetInfo(ioGIF);
  if (row == nullptr) return;
  const TQVFileFormatInfo installed = QVFormatTableRow(ioGIF);
  row->ReadFunction = readerInstalled ? installed.ReadFunction : nullptr;
  row->WriteFunction = writerInstalled ? installed.WriteFunction : nullptr;
}

// ---------------------------------------------------------------------------
std::string QVExtractFileExtW(const std::string& fileName, bool includeDot) {
  // A dot before the last slash or backslash belongs to a directory, so "dir.x/file" gives "",
  // while "a.tar.gz" gives ".gz" or "gz".
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(fileName.substr(includeDot ? dot : dot + 1));
}

bool QVFileExtInExtensions(const std::string& ext, const std::string& list) {
  std::string e = Lower(ext);
  // A dot is added when missing, so "mpg" and ".mpg" both match "*.mpg;". The ";" appended to the
  // list lets its last entry match even without one.
  if (e.empty() || e[0] != '.') e.insert(e.begin(), '.');
  if (list == "*.*" || list == "*.*;") return true;
  if (e.size() < 2) return false;
  return (Lower(list) + ";").find(e + ";") != std::string::npos;
}

// A failing stat or a directory gives false.
bool QVFileExistsW(const std::string& fileName) {
  if (fileName.empty()) return false;
  struct stat st{};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

int32_t QVGetURLTypeW(const std::string& name) {
  const std::string l = Lower(name.substr(0, 8));
  if (l.rfind("http://", 0) == 0) return 1;
  if (l.rfind("https://", 0) == 0) return 2;
  if (l.rfind("ftp://", 0) == 0) return 3;
  return 0;
}
