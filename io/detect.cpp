/*
 * Decides a stream's format from its content. DetectionOrder merges the tests kept here with those
 * of each reader entry into one list sorted by step, and FindStreamFormat runs them from the same
 * start until one names a type. FindStreamFormat restores the position afterwards and treats any
 * exception as an unknown format. FindFileFormat then weighs that content result against the
 * format row found for the file's extension.
 */
#include "io/detect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/format_table.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "io/wide_file_stream.h"
#include "raster/stream.h"

// ---------------------------------------------------------------------------
// The content tests of formats this system knows without reading them. The readers' own
// tests stand beside them (their entries); IsHDPStream and IsDNGStream read directories
// (io/detect_directory.cpp).

bool IsRAWStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  // Streams of 16 bytes or less are rejected outright.
  if (QVProbeSize(stream, keep.Start()) <= 16) return false;
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 16);
  const std::string s = QVProbeText(b.data(), 16);
  // mark is true when the data opens with either TIFF byte-order mark.
  const bool mark = s.rfind("MM", 0) == 0 || s.rfind("II", 0) == 0;
  // Characters counted from 1, as the camera signatures are documented.
  auto at = [&](size_t i) { return i >= 1 && i <= s.size() ? s[i - 1] : '\0'; };
  const std::string c34{at(3), at(4)};
  if (mark && (c34 == "RO" || c34 == "OR" || c34 == "RS")) return true;
  if (s.rfind("FUJIFILM", 0) == 0) return true;
  if (at(2) == 'M' && at(3) == 'R' && at(4) == 'M') return true;
  // b counts from 0, unlike at, so b[8] and b[9] are the ninth and tenth characters.
  if (mark && b[8] == 'C' && b[9] == 'R') return true;
  if (mark && b[6] == 'H' && b[11] == 'C' && b[12] == 'D' && b[13] == 'R') return true;
  return false;
}

bool QVDicomTryStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 132);
  // The marker sits after a 128-byte preamble, at bytes 128 to 131.
  return std::memcmp(b.data() + 128, "DICM", 4) == 0;
}

bool J2KTryStreamJP2(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 12);
  // Three big-endian words must match: a box length of 12 and two fixed values.
  return QVProbeU32(b.data(), true) == 12 && QVProbeU32(b.data() + 4, true) == 0x6A502020 &&
         QVProbeU32(b.data() + 8, true) == 0x0D0A870A;
}

bool J2KTryStreamJ2K(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 4);
  // Two big-endian 16-bit markers must open the data.
  return QVProbeU16(b.data(), true) == 0xFF4F && QVProbeU16(b.data() + 2, true) == 0xFF51;
}

bool AVITryStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 12);
  return std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "AVI ", 4) == 0;
}

bool QVDCXTryStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const int64_t size = stream.Size() - start;
  stream.SetPosition(start);
  uint8_t v[4];
  if (stream.Read(v, 4) != 4 || QVProbeU32(v, false) != 0x3ADE68B1) return false;
  // Walks up to 1024 offsets after the identifier: a zero ends the list with a match, and an
  // offset at or past the data's size rejects it. Reaching the limit without a zero also counts as
  // a match.
  for (int i = 0; i < 1024; ++i) {
    if (stream.Read(v, 4) != 4) return false;
    const uint32_t offset = QVProbeU32(v, false);
    if (offset == 0) return true;
    if (static_cast<int64_t>(offset) >= size) return false;
  }
  return true;
}

bool QVWMFTryStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 40);
  // When the first little-endian word matches, the header is looked for 22 bytes in; otherwise it
  // is looked for at the start.
  const uint8_t* h = QVProbeU32(b.data(), false) == 0x9AC6CDD7 ? b.data() + 22 : b.data();
  return QVProbeU16(h, false) == 1 && QVProbeU16(h + 2, false) == 9 && QVProbeU16(h + 16, false) == 0;
}

bool QVEMFTryStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 108);
  return QVProbeU32(b.data(), false) == 1 && QVProbeU32(b.data() + 40, false) == 0x464D4520;
}

bool QVTryPSD(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 26);
  if (std::memcmp(b.data(), "8BPS", 4) != 0) return false;
  const uint16_t version = QVProbeU16(b.data() + 4, true);
  const uint16_t channels = QVProbeU16(b.data() + 12, true);
  const uint16_t depth = QVProbeU16(b.data() + 22, true);
  const uint16_t mode = QVProbeU16(b.data() + 24, true);
  // All fields are big-endian: version 1 or 2, 1 to 24 channels, depth 1 to 16 and a mode below
  // 10.
  return (version == 1 || version == 2) && channels >= 1 && channels <= 24 && depth >= 1 && depth <= 16 &&
         mode < 10;
}

bool QVTryQVV(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 4);
  // The fourth byte may be any character from '1' to 'V', so "QVV1" and "QVVV" both pass.
  return b[0] == 'Q' && b[1] == 'V' && b[2] == 'V' && b[3] >= '1' && b[3] <= 'V';
}

bool QVTryLYR(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 25);
  if (std::memcmp(b.data(), "QUORVEXLAYERS", 13) != 0) return false;
  // The layer count follows the version and the storage code.
  return static_cast<int32_t>(QVProbeU32(b.data() + 21, false)) > 0;
}

bool QVTryALL(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const std::vector<uint8_t> b = QVPeekBytes(stream, start, 4);
  // The first four bytes give the offset of the QVV part from start; the layer data begins right
  // after them, at start + 4.
  const int32_t qvvOffset = static_cast<int32_t>(QVProbeU32(b.data(), false));
  if (qvvOffset > stream.Size() - start) return false;
  stream.SetPosition(start + 4);
  if (!QVTryLYR(stream)) return false;
  if (qvvOffset < 0) return false;
  stream.SetPosition(start + qvvOffset);
  return QVTryQVV(stream);
}

// Always reports no match, so the ioRAW step never names a type.
bool QVRAWTryStream(TStream&) { return false; }

// ---------------------------------------------------------------------------
namespace {

// Adapts a plain stream test to the probe signature; size and head are ignored.
template <bool (*Test)(TStream&), TIOFileType kType>
TIOFileType Found(TStream& stream, int64_t, const uint8_t*) {
  return Test(stream) ? kType : ioUnknown;
}

// The plug-in rows' own tests, in registry order.
TIOFileType PlugInRows(TStream& stream, int64_t, const uint8_t*) {
  const int64_t start = stream.Position();
  for (const auto& row : QVFileFormats()) {
    if (!row->TryFunction) continue;
    // Every row's test starts from the same position.
    stream.SetPosition(start);
    if (row->TryFunction(stream, row->FileType)) return row->FileType;
  }
  return ioUnknown;
}

// Every test in its place: the readers' from their entries, the others from here.
const std::vector<TQVContentProbe>& DetectionOrder() {
  static const std::vector<TQVContentProbe> order = [] {
    std::vector<TQVContentProbe> probes = {
        {8, Found<IsHDPStream, ioHDP>},       {11, Found<QVDicomTryStream, ioDICOM>},
        {16, Found<J2KTryStreamJP2, ioJP2>},  {17, Found<J2KTryStreamJ2K, ioJ2K>},
        {18, Found<AVITryStream, ioAVI>},     {19, Found<QVDCXTryStream, ioDCX>},
        {20, Found<QVWMFTryStream, ioWMF>},   {21, Found<QVEMFTryStream, ioEMF>},
        {22, Found<QVTryPSD, ioPSD>},         {23, Found<QVTryQVV, ioQVV>},
        {24, Found<QVTryLYR, ioLYR>},         {25, Found<QVTryALL, ioALL>},
        {27, PlugInRows},                     {28, Found<QVRAWTryStream, ioRAW>},
    };
    for (const TQVReaderEntry* entry : QVReaderEntries())
      probes.insert(probes.end(), entry->Probes.begin(), entry->Probes.end());
    // The sort is stable, so this file's tests stay ahead of reader tests with the same step, and
    // reader tests keep their entry order.
    std::stable_sort(probes.begin(), probes.end(),
                     [](const TQVContentProbe& a, const TQVContentProbe& b) { return a.Step < b.Step; });
    return probes;
  }();
  return order;
}

TIOFileType FindStreamFormatUnguarded(TStream& stream, int64_t start) {
  const int64_t size = QVProbeSize(stream, start);
  // The size and the first 16 bytes are read once and shared by every probe.
  const std::vector<uint8_t> head = QVPeekBytes(stream, start, 16);
  for (const TQVContentProbe& probe : DetectionOrder()) {
    // Repositioned before each probe, since any test may leave the stream elsewhere.
    stream.SetPosition(start);
    const TIOFileType found = probe.Test(stream, size, head.data());
    if (found != ioUnknown) return found;
  }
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
  // Restored on both paths, so callers find the stream where it was.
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
  // A file with a RAW extension whose content reads as TIFF is taken as RAW.
  if (row != nullptr && row->FileType == ioRAW && content == ioTIFF) return ioRAW;
  // Rows not marked internal decide by extension alone, whatever the content says.
  if (row != nullptr && !row->InternalFormat) return row->FileType;
  // For example, with a ".png" row, ioJPEG content gives ioUnknown and ioPNG content gives ioPNG.
  if (method == ffVerifyByExtension && content != ioUnknown) {
    if (row != nullptr) {
      // Icons and cursors share one layout: the extension decides between them.
      if (content == ioICO || content == ioCUR) return row->FileType;
      return content == row->FileType ? content : ioUnknown;
    }
    // Without a row, only AVI content with the exact extension ".avi" passes.
    return content == ioAVI && ext == ".avi" ? content : ioUnknown;
  }
  // The extension's type is used only when the content test found nothing.
  if (method == ffFallbackToExtension && content == ioUnknown && row != nullptr) return row->FileType;
  return content;
}
