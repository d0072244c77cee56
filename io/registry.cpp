#include "io/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace {

std::vector<std::unique_ptr<TQVFileFormatInfo>>& Rows() {
  static std::vector<std::unique_ptr<TQVFileFormatInfo>> rows;
  return rows;
}

std::once_flag& InitOnce() {
  static std::once_flag once;
  return once;
}

void EnsureInitialised() {
  std::call_once(InitOnce(), [] {
    if (Rows().empty()) QVInitFileFormats();
  });
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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

// Internal rows carry entry points that do nothing: their loaders are the component's own.
void PlaceholderRead(TStream&, TQVBitmap&, TIOParams&, TProgressRec&, bool) {}
void PlaceholderWrite(TStream&, TQVBitmap&, TIOParams&, TProgressRec&) {}
bool PlaceholderTry(TStream&, TIOFileType) { return false; }

void AddInternal(TIOFileType type, const char* fullName, const char* extensions, const char* suitable,
                 TPreviewParams page, bool reader, bool writer) {
  TQVFileFormatInfo row;
  row.FileType = type;
  row.FullName = fullName;
  row.Extensions = extensions;
  row.SuitableExtension = suitable;
  row.InternalFormat = true;
  row.DialogPage = page;
  if (reader) row.ReadFunction = PlaceholderRead;
  if (writer) row.WriteFunction = PlaceholderWrite;
  row.TryFunction = PlaceholderTry;
  Rows().push_back(std::make_unique<TQVFileFormatInfo>(std::move(row)));
}

}  // namespace

void QVInitFileFormats() {
  Rows().clear();
  AddInternal(ioTIFF, "TIFF Image", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", {ppTIFF}, true, true);
  AddInternal(ioGIF, "GIF Image", "GIF", "gif", {ppGIF}, true, true);
  AddInternal(ioJPEG, "JPEG Image", "JPG;JPEG;JPE;JIF", "jpeg", {ppJPEG}, true, true);
  AddInternal(ioPCX, "PaintBrush", "PCX", "pcx", {ppPCX}, true, true);
  AddInternal(ioBMP, "Windows Bitmap", "BMP;DIB;RLE", "bmp", {ppBMP}, true, true);
  AddInternal(ioBMPRAW, "Raw Bitmap", "", "", {}, true, true);
  AddInternal(ioICO, "Windows Icon", "ICO", "ico", {}, true, true);
  AddInternal(ioCUR, "Windows Cursor", "CUR", "cur", {}, true, false);
  AddInternal(ioPNG, "Portable Network Graphics", "PNG", "png", {ppPNG}, true, true);
  AddInternal(ioDICOM, "DICOM Medical Image", "DCM;DIC;DICOM;V2", "dicom", {}, true, true);
  AddInternal(ioWMF, "Windows Metafile", "WMF", "wmf", {}, true, false);
  AddInternal(ioEMF, "Enhanced Windows Metafile", "EMF", "emf", {}, true, false);
  AddInternal(ioTGA, "Targa Image", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", {ppTGA}, true, true);
  AddInternal(ioPXM, "Portable Pixmap, Graymap, Bitmap", "PXM;PPM;PGM;PBM", "pxm", {}, true, true);
  AddInternal(ioWBMP, "Wireless Bitmap", "WBMP", "wbmp", {}, true, true);
  AddInternal(ioJP2, "JPEG2000", "JP2", "jp2", {ppJ2000}, true, true);
  AddInternal(ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", {ppJ2000}, true, true);
  AddInternal(ioPS, "PostScript", "PS;EPS", "eps", {}, false, true);
  AddInternal(ioPDF, "Adobe PDF", "PDF", "pdf", {}, false, true);
  AddInternal(ioDCX, "Multipage PCX", "DCX", "dcx", {}, true, true);
  AddInternal(ioRAW, "Camera Raw Image",
              "CRW;CR2;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;"
              "CS1;DC2;DCS;FFF;MDC;MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW",
              "raw", {}, true, false);
  AddInternal(ioPSD, "Photoshop PSD", "PSD;PSB", "psd", {}, true, true);
  AddInternal(ioQVV, "Vectorial Objects", "QVV", "qvv", {}, true, true);
  AddInternal(ioLYR, "Layers", "LYR", "lyr", {}, true, true);
  AddInternal(ioALL, "Layers and Objects", "ALL", "all", {}, true, true);
  // The HD Photo row needs the platform's imaging service, which this system does not have.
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

TQVFileFormatInfo* QVFileFormatGetInfo2(const std::string& ext) {
  std::string e = Lower(ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty()) return nullptr;
  for (auto& row : QVFileFormats())
    for (const std::string& x : SplitExtensions(row->Extensions))
      if (Lower(x) == e) return row.get();
  return nullptr;
}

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

void QVFileFormatAdd(const TQVFileFormatInfo& row) {
  EnsureInitialised();
  auto added = std::make_unique<TQVFileFormatInfo>(row);
  if (added->SuitableExtension.empty()) {
    const std::vector<std::string> list = SplitExtensions(added->Extensions);
    if (!list.empty()) added->SuitableExtension = list.front();
  }
  Rows().push_back(std::move(added));
}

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

void QVUpdateGIFStatus(bool readerInstalled, bool writerInstalled) {
  TQVFileFormatInfo* row = QVFileFormatGetInfo(ioGIF);
  if (row == nullptr) return;
  if (readerInstalled)
    row->ReadFunction = PlaceholderRead;
  else
    row->ReadFunction = nullptr;
  if (writerInstalled)
    row->WriteFunction = PlaceholderWrite;
  else
    row->WriteFunction = nullptr;
}

// ---------------------------------------------------------------------------
std::string QVExtractFileExtW(const std::string& fileName, bool includeDot) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(fileName.substr(includeDot ? dot : dot + 1));
}

bool QVFileExtInExtensions(const std::string& ext, const std::string& list) {
  std::string e = Lower(ext);
  if (e.empty() || e[0] != '.') e.insert(e.begin(), '.');
  if (list == "*.*" || list == "*.*;") return true;
  if (e.size() < 2) return false;
  return (Lower(list) + ";").find(e + ";") != std::string::npos;
}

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
