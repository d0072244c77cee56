#include "io/format_table.h"

#include <algorithm>

#include "io/bmp/read_bmp.h"
#include "io/gif/read_gif.h"
#include "io/ico/read_ico.h"
#include "io/jpeg/read_jpeg.h"
#include "io/pcx/read_pcx.h"
#include "io/png/read_png.h"
#include "io/pnm/read_pxm.h"
#include "io/reader_entry.h"
#include "io/tga/read_tga.h"
#include "io/tiff/read_tiff.h"
#include "io/wbmp/read_wbmp.h"
#include "raster/bitmap.h"

namespace {

// A format of the table: read by its entry, or known here without a reader.
struct TTableRow {
  const TQVReaderEntry* Entry = nullptr;
  TQVFileFormatInfo Known;  // formats without an entry
  bool Reads = false;       // formats without an entry whose readers this system lacks
  bool Writes = false;      // the format has a writer elsewhere; none is built here
  TQVPreviewTraits Preview;  // formats without an entry: read through plug-ins

  // The open dialog shows this text instead of the format's patterns.
  TTableRow ShownAs(const char* text) const {
    TTableRow row = *this;
    row.Known.FilterText = text;
    return row;
  }
  // Files of the format hold frames or pages (animated: played at once when asked).
  TTableRow WithFrames(bool animated = false) const {
    TTableRow row = *this;
    row.Preview.HasFrames = true;
    row.Preview.Animated = animated;
    return row;
  }
  // Previews of the format are read reduced.
  TTableRow ReadReduced() const {
    TTableRow row = *this;
    row.Preview.ReadReduced = [](const TIOParams&) { return true; };
    return row;
  }
  // The attached view reads these files itself.
  TTableRow ViewsOwn() const {
    TTableRow row = *this;
    row.Known.ViewOwnFile = true;
    return row;
  }
};

enum TWrites : bool { kNoWriter = false, kWriter = true };
enum TReads : bool { kNoReader = false, kReaderElsewhere = true };

TTableRow Read(const TQVReaderEntry& entry, TWrites writes) {
  TTableRow row;
  row.Entry = &entry;
  row.Writes = writes;
  return row;
}

TTableRow Known(TIOFileType type, const char* fullName, const char* extensions, const char* suitable,
                TPreviewParams page, TReads reads, TWrites writes) {
  TTableRow row;
  row.Known = QVFormatRow(type, fullName, extensions, suitable, page);
  row.Reads = reads;
  row.Writes = writes;
  return row;
}

// The registry's fixed order.
const std::vector<TTableRow>& Table() {
  static const std::vector<TTableRow> table = {
      Read(QVTIFFReaderEntry(), kWriter),
      Read(QVGIFReaderEntry(), kWriter),
      Read(QVJPEGReaderEntry(), kWriter),
      Read(QVPCXReaderEntry(), kWriter),
      Read(QVBMPReaderEntry(), kWriter),
      Known(ioBMPRAW, "Raw Bitmap", "", "", {}, kReaderElsewhere, kWriter),
      Read(QVIconReaderEntry(), kWriter),
      Read(QVCursorReaderEntry(), kNoWriter),
      Read(QVPNGReaderEntry(), kWriter),
      Known(ioDICOM, "DICOM Medical Image", "DCM;DIC;DICOM;V2", "dicom", {}, kReaderElsewhere, kWriter)
          .WithFrames(),
      Known(ioWMF, "Windows Metafile", "WMF", "wmf", {}, kReaderElsewhere, kNoWriter),
      Known(ioEMF, "Enhanced Windows Metafile", "EMF", "emf", {}, kReaderElsewhere, kNoWriter),
      Read(QVTGAReaderEntry(), kWriter),
      Read(QVPXMReaderEntry(), kWriter),
      Read(QVWBMPReaderEntry(), kWriter),
      Known(ioJP2, "JPEG2000", "JP2", "jp2", {ppJ2000}, kReaderElsewhere, kWriter),
      Known(ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", {ppJ2000}, kReaderElsewhere, kWriter),
      Known(ioPS, "PostScript", "PS;EPS", "eps", {}, kNoReader, kWriter),
      Known(ioPDF, "Adobe PDF", "PDF", "pdf", {}, kNoReader, kWriter),
      Known(ioDCX, "Multipage PCX", "DCX", "dcx", {}, kReaderElsewhere, kWriter).WithFrames(),
      Known(ioRAW, "Camera Raw Image",
            "CRW;CR2;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;"
            "CS1;DC2;DCS;FFF;MDC;MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW",
            "raw", {}, kReaderElsewhere, kNoWriter)
          .ShownAs("*.cr2;*.crw;*.dng;*.nef;*.raw;*.orf;*.nrw...")
          .ReadReduced(),
      Known(ioPSD, "Photoshop PSD", "PSD;PSB", "psd", {}, kReaderElsewhere, kWriter),
      Known(ioQVV, "Vectorial Objects", "QVV", "qvv", {}, kReaderElsewhere, kWriter).ViewsOwn(),
      Known(ioLYR, "Layers", "LYR", "lyr", {}, kReaderElsewhere, kWriter).ViewsOwn(),
      Known(ioALL, "Layers and Objects", "ALL", "all", {}, kReaderElsewhere, kWriter).ViewsOwn(),
      // The HD Photo row needs the platform's imaging service, which this system does not have.
  };
  return table;
}

// Formats without a row of the table: videos, known by their extension alone, and HD Photo,
// whose row only the platform's imaging service would add.
const std::vector<TTableRow>& RowlessFormats() {
  static const std::vector<TTableRow> rows = {
      Known(ioAVI, "", "", "", {}, kNoReader, kNoWriter).WithFrames(true),
      Known(ioHDP, "", "", "", {}, kNoReader, kNoWriter).WithFrames(),
  };
  return rows;
}

// The registry's read function of an entry: a load, or a preview.
TQVReadImageStream EntryRead(const TQVReaderEntry* entry) {
  return [entry](TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress,
                 bool preview) {
    TQVReadJob job(stream, bitmap, params, progress);
    job.Options = preview ? QVPreviewOptions() : QVLoadOptions(false);
    entry->Read(job);
    if (job.Alpha && !progress.IsAborting() && !bitmap.IsEmpty())
      bitmap.AlphaChannel()->CopyFromTQVMask(job.Alpha.get());
  };
}

// Formats whose readers or writers live outside this system answer with a clear failure.
TQVReadImageStream UnsupportedRead(const std::string& fullName) {
  return [fullName](TStream&, TQVBitmap&, TIOParams&, TProgressRec& progress, bool) {
    progress.Fail("reading " + fullName + " files is not supported");
  };
}
TQVWriteImageStream UnsupportedWrite(const std::string& fullName) {
  return [fullName](TStream&, TQVBitmap&, TIOParams&, TProgressRec& progress) {
    progress.Fail("writing " + fullName + " files is not supported");
  };
}

// Every built-in row is found by detection's own steps: its test leaves the plug-in step to
// formats registered at run time.
bool NotAPlugIn(TStream&, TIOFileType) { return false; }

TQVFileFormatInfo RowOf(const TTableRow& t) {
  TQVFileFormatInfo row = t.Entry != nullptr ? t.Entry->Format : t.Known;
  row.InternalFormat = true;
  row.Entry = t.Entry;
  if (t.Entry != nullptr)
    row.ReadFunction = EntryRead(t.Entry);
  else if (t.Reads)
    row.ReadFunction = UnsupportedRead(row.FullName);
  if (t.Writes) row.WriteFunction = UnsupportedWrite(row.FullName);
  row.TryFunction = NotAPlugIn;
  return row;
}

}  // namespace

const std::vector<const TQVReaderEntry*>& QVReaderEntries() {
  static const std::vector<const TQVReaderEntry*> entries = [] {
    std::vector<const TQVReaderEntry*> out;
    for (const TTableRow& row : Table())
      if (row.Entry != nullptr) out.push_back(row.Entry);
    return out;
  }();
  return entries;
}

const TQVReaderEntry* QVReaderEntryOf(TIOFileType fileType) {
  if (fileType == ioUnknown) return nullptr;
  for (const TQVReaderEntry* entry : QVReaderEntries())
    if (entry->Format.FileType == fileType) return entry;
  return nullptr;
}

const TQVPreviewTraits& QVPreviewTraitsOf(TIOFileType fileType) {
  if (const TQVReaderEntry* entry = QVReaderEntryOf(fileType)) return entry->Preview;
  for (const auto* rows : {&Table(), &RowlessFormats()})
    for (const TTableRow& row : *rows)
      if (row.Entry == nullptr && row.Known.FileType == fileType) return row.Preview;
  static const TQVPreviewTraits none;
  return none;
}

std::vector<TQVFileFormatInfo> QVFormatTableRows() {
  std::vector<TQVFileFormatInfo> rows;
  for (const TTableRow& t : Table()) rows.push_back(RowOf(t));
  return rows;
}

TQVFileFormatInfo QVFormatTableRow(TIOFileType fileType) {
  for (const TTableRow& t : Table()) {
    const TIOFileType type = t.Entry != nullptr ? t.Entry->Format.FileType : t.Known.FileType;
    if (type == fileType) return RowOf(t);
  }
  return {};
}
