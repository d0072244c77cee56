#include "io/detect.h"

#include <cstring>
#include <string>
#include <vector>

#include "io/buffered_read_stream.h"
#include "io/pnm/pxm_tokens.h"
#include "io/registry.h"
#include "io/wide_file_stream.h"
#include "raster/settings.h"
#include "raster/stream.h"

namespace {

// Saves the stream position and puts it back on every way out.
class TPositionKeeper {
 public:
  explicit TPositionKeeper(TStream& stream) : stream_(stream), pos_(stream.Position()) {}
  ~TPositionKeeper() { stream_.SetPosition(pos_); }
  int64_t Start() const { return pos_; }

 private:
  TStream& stream_;
  int64_t pos_;
};

// Reads up to n bytes from offset 0 (the caller's position); missing bytes are zero.
std::vector<uint8_t> Peek(TStream& stream, int64_t start, size_t n) {
  std::vector<uint8_t> bytes(n, 0);
  stream.SetPosition(start);
  stream.Read(bytes.data(), static_cast<int64_t>(n));
  return bytes;
}

// The text of the first n bytes: up to the first zero byte or n bytes.
std::string Text(const std::vector<uint8_t>& bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && i < bytes.size() && bytes[i] != 0; ++i) s += static_cast<char>(bytes[i]);
  return s;
}

uint16_t U16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
uint32_t U32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The size of the stream as a signed 32-bit number, as the size limits compare it.
int64_t Size32(TStream& stream, int64_t start) {
  return static_cast<int32_t>(static_cast<uint32_t>(stream.Size() - start));
}

}  // namespace

// ---------------------------------------------------------------------------
// Content tests.

// IsHDPStream, IsTIFFStream and IsDNGStream read directories with the TIFF reader's own
// directory reader (io/tiff/tiff_detect.cpp).

bool IsRAWStream(TStream& stream) {
  TPositionKeeper keep(stream);
  if (Size32(stream, keep.Start()) <= 16) return false;
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 16);
  const std::string s = Text(b, 16);
  const bool mark = s.rfind("MM", 0) == 0 || s.rfind("II", 0) == 0;
  // Characters counted from 1, as the camera signatures are documented.
  auto at = [&](size_t i) { return i >= 1 && i <= s.size() ? s[i - 1] : '\0'; };
  const std::string c34{at(3), at(4)};
  if (mark && (c34 == "RO" || c34 == "OR" || c34 == "RS")) return true;
  if (s.rfind("FUJIFILM", 0) == 0) return true;
  if (at(2) == 'M' && at(3) == 'R' && at(4) == 'M') return true;
  if (mark && b[8] == 'C' && b[9] == 'R') return true;
  if (mark && b[6] == 'H' && b[11] == 'C' && b[12] == 'D' && b[13] == 'R') return true;
  return false;
}

bool IsPNGStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 8);
  return b[0] == 137 && b[1] == 80 && b[2] == 78 && b[3] == 71;
}

bool QVDicomTryStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 132);
  return std::memcmp(b.data() + 128, "DICM", 4) == 0;
}

namespace {
bool IconDirectoryTry(TStream& stream, uint16_t type) {
  TPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  if (stream.Size() - start < 23) return false;
  stream.SetPosition(start);
  uint8_t h[6] = {};
  if (stream.Read(h, 6) != 6) return false;
  const uint16_t count = U16(h + 4, false);
  if (U16(h, false) != 0 || U16(h + 2, false) != type || count == 0) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t e[16] = {};
    if (stream.Read(e, 16) != 16) return false;
    const int64_t after = stream.Position() - start;
    if (e[3] != 0 || U32(e + 8, false) == 0 || static_cast<int64_t>(U32(e + 12, false)) < after)
      return false;
  }
  return true;
}
}  // namespace

bool ICOTryStream(TStream& stream) { return IconDirectoryTry(stream, 1); }
bool CURTryStream(TStream& stream) { return IconDirectoryTry(stream, 2); }

bool TryTGA(TStream& stream) {
  TPositionKeeper keep(stream);
  stream.SetPosition(keep.Start());
  uint8_t h[18] = {};
  if (stream.Read(h, 18) != 18) return false;
  const uint8_t type = h[2], depth = h[16];
  const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && h[1] < 2 && U16(h + 12, false) != 0 && U16(h + 14, false) != 0;
}

namespace {
int64_t TokenNumber(const std::string& token) {
  if (token.empty() || token.size() > 10) return -1;
  int64_t v = 0;
  for (char ch : token) {
    if (ch < '0' || ch > '9') return -1;
    v = v * 10 + (ch - '0');
  }
  return v;
}
}  // namespace

bool TryPXM(TStream& stream) {
  TPositionKeeper keep(stream);
  TQVBufferedReadStream buffered(stream, 1024, false);
  int tokens = 0;
  auto next = [&]() -> std::string {
    while (tokens < 501) {
      std::string t = PBMReadItem(buffered);
      ++tokens;
      if (t.empty()) return t;
      if (t[0] != '#') return t;
    }
    return "";
  };
  const std::string magic = next();
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  int64_t width = TokenNumber(next());
  // A width of 0 is read again from the next token.
  if (width == 0) width = TokenNumber(next());
  const int64_t height = TokenNumber(next());
  return width > 0 && height > 0;
}

bool J2KTryStreamJP2(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 12);
  return U32(b.data(), true) == 12 && U32(b.data() + 4, true) == 0x6A502020 &&
         U32(b.data() + 8, true) == 0x0D0A870A;
}

bool J2KTryStreamJ2K(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 4);
  return U16(b.data(), true) == 0xFF4F && U16(b.data() + 2, true) == 0xFF51;
}

bool AVITryStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 12);
  return std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "AVI ", 4) == 0;
}

bool QVDCXTryStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const int64_t size = stream.Size() - start;
  stream.SetPosition(start);
  uint8_t v[4];
  if (stream.Read(v, 4) != 4 || U32(v, false) != 0x3ADE68B1) return false;
  for (int i = 0; i < 1024; ++i) {
    if (stream.Read(v, 4) != 4) return false;
    const uint32_t offset = U32(v, false);
    if (offset == 0) return true;
    if (static_cast<int64_t>(offset) >= size) return false;
  }
  return true;
}

bool QVWMFTryStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 40);
  const uint8_t* h = U32(b.data(), false) == 0x9AC6CDD7 ? b.data() + 22 : b.data();
  return U16(h, false) == 1 && U16(h + 2, false) == 9 && U16(h + 16, false) == 0;
}

bool QVEMFTryStream(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 108);
  return U32(b.data(), false) == 1 && U32(b.data() + 40, false) == 0x464D4520;
}

bool QVTryPSD(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 26);
  if (std::memcmp(b.data(), "8BPS", 4) != 0) return false;
  const uint16_t version = U16(b.data() + 4, true);
  const uint16_t channels = U16(b.data() + 12, true);
  const uint16_t depth = U16(b.data() + 22, true);
  const uint16_t mode = U16(b.data() + 24, true);
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 && depth <= 16 &&
         mode < 10;
}

bool QVTryQVV(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 4);
  return b[0] == 'Q' && b[1] == 'V' && b[2] == 'V' && b[3] >= '1' && b[3] <= 'V';
}

bool QVTryLYR(TStream& stream) {
  TPositionKeeper keep(stream);
  const std::vector<uint8_t> b = Peek(stream, keep.Start(), 25);
  if (std::memcmp(b.data(), "QUORVEXLAYERS", 13) != 0) return false;
  // The layer count follows the version and the storage code.
  return static_cast<int32_t>(U32(b.data() + 21, false)) > 0;
}

bool QVTryALL(TStream& stream) {
  TPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const std::vector<uint8_t> b = Peek(stream, start, 4);
  const int32_t qvvOffset = static_cast<int32_t>(U32(b.data(), false));
  if (qvvOffset > stream.Size() - start) return false;
  stream.SetPosition(start + 4);
  if (!QVTryLYR(stream)) return false;
  if (qvvOffset < 0) return false;
  stream.SetPosition(start + qvvOffset);
  return QVTryQVV(stream);
}

int64_t JpegTryStream(TStream& stream, bool allowSearch) {
  TPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const std::vector<uint8_t> b = Peek(stream, start, 152);
  const int last = allowSearch ? 149 : 0;
  for (int i = 0; i <= last; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return allowSearch ? start + i : 0;
  return -1;
}

bool QVRAWTryStream(TStream&) { return false; }

// ---------------------------------------------------------------------------
namespace {
TIOFileType FindStreamFormatUnguarded(TStream& stream, int64_t start) {
  const int64_t size = Size32(stream, start);
  const std::vector<uint8_t> b = Peek(stream, start, 16);
  stream.SetPosition(start);
  const std::string text5 = Text(b, 5);
  if (size > 12 && text5 == "JFIF") return ioJPEG;
  if (size > 13 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return ioGIF;
  if (size > 12 && text5 == "PCX2") return ioPCX;
  if (size > 4 && Text(b, 4) == "PCX") return ioPCX;
  if (size > 14 && b[0] == 'B' && b[1] == 'M') return ioBMP;
  if (size > 128 && b[0] == 0x0A && b[1] <= 5) return ioPCX;
  if (size > 12 && text5 == "TIFF") return ioTIFF;
  auto at0 = [&](auto test) {
    stream.SetPosition(start);
    return test(stream);
  };
  if (at0(IsHDPStream)) return ioHDP;
  if (at0(IsTIFFStream) && !at0(IsDNGStream)) return at0(IsRAWStream) ? ioRAW : ioTIFF;
  if (size > 8 && at0(IsPNGStream)) return ioPNG;
  if (at0(QVDicomTryStream)) return ioDICOM;
  if (at0(ICOTryStream)) return ioICO;
  if (at0(CURTryStream)) return ioCUR;
  if (at0(TryTGA)) return ioTGA;
  if (at0(TryPXM)) return ioPXM;
  if (at0(J2KTryStreamJP2)) return ioJP2;
  if (at0(J2KTryStreamJ2K)) return ioJ2K;
  if (at0(AVITryStream)) return ioAVI;
  if (at0(QVDCXTryStream)) return ioDCX;
  if (at0(QVWMFTryStream)) return ioWMF;
  if (at0(QVEMFTryStream)) return ioEMF;
  if (at0(QVTryPSD)) return ioPSD;
  if (at0(QVTryQVV)) return ioQVV;
  if (at0(QVTryLYR)) return ioLYR;
  if (at0(QVTryALL)) return ioALL;
  if (!at0(IsRAWStream)) {
    stream.SetPosition(start);
    if (JpegTryStream(stream, true) >= 0) return ioJPEG;
  }
  for (const auto& row : QVFileFormats()) {
    if (!row->TryFunction) continue;
    stream.SetPosition(start);
    if (row->TryFunction(stream, row->FileType)) return row->FileType;
  }
  if (at0(QVRAWTryStream)) return ioRAW;
  return ioUnknown;
}
}  // namespace

TIOFileType FindStreamFormat(TStream& stream) {
  const int64_t start = stream.Position();
  TIOFileType result = ioUnknown;
  try {
    result = FindStreamFormatUnguarded(stream, start);
  } catch (...) {
    result = ioUnknown;
  }
  stream.SetPosition(start);
  return result;
}

TIOFileType FindFileFormat(const std::string& fileName, TQVFindFormatMethod method) {
  if (fileName.empty() || !QVFileExistsW(fileName)) return ioUnknown;
  TIOFileType content = ioUnknown;
  try {
    TQVWideFileStream file(fileName);
    content = FindStreamFormat(file);
  } catch (...) {
    content = ioUnknown;
  }
  const std::string ext = QVExtractFileExtW(fileName, true);
  const TQVFileFormatInfo* row = QVFileFormatGetInfo2(ext);
  if (row != nullptr && row->FileType == ioRAW && content == ioTIFF) return ioRAW;
  if (row != nullptr && !row->InternalFormat) return row->FileType;
  if (method == ffVerifyByExtension && content != ioUnknown) {
    if (row != nullptr) {
      // Icons and cursors share one layout: the extension decides between them.
      if (content == ioICO || content == ioCUR) return row->FileType;
      return content == row->FileType ? content : ioUnknown;
    }
    return content == ioAVI && ext == ".avi" ? content : ioUnknown;
  }
  if (method == ffFallbackToExtension && content == ioUnknown && row != nullptr) return row->FileType;
  return content;
}
