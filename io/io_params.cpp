/*
 * Builds and resets the TIOParams record. Defaults come from the global settings and from the
 * attached component's bitmap. Setters copy one general value into the matching per-format fields,
 * and ResetInfo clears the metadata of the last file. SetDefaultParams and AssignKeepingOwner both
 * overwrite the whole record but restore fAttachedTo, so a record stays bound to its own
 * component. GetFileTypeStr joins the format table's name with the reader's own description.
 */
#include "io/io_params.h"

#include <chrono>

#include "io/format_table.h"
#include "io/quorvex_io.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "raster/settings.h"

double QVTodayAsDate() {
  using namespace std::chrono;
  // Days from 1899-12-30 to 1970-01-01.
  constexpr int64_t kEpochOffsetDays = 25569;
  // floor<days> drops the time of day, counted in UTC. For example, 1970-01-02 is day 1, which
  // gives 1 + 25569 = 25570.
  const auto today = floor<days>(system_clock::now());
  return static_cast<double>(today.time_since_epoch().count() + kEpochOffsetDays);
}

TIOParams::TIOParams(TQuorvexIO* attachedTo) : fAttachedTo(attachedTo) { SetDefaultParams(); }

void TIOParams::SetDefaultParams() {
  TQuorvexIO* owner = fAttachedTo;
  *this = TIOParams(nullptr, 0);
  fAttachedTo = owner;
  if (owner != nullptr) {
    fDpiX = QVGlobalSettings().DefaultDPIX;
    fDpiY = QVGlobalSettings().DefaultDPIY;
    TQVBitmap* bitmap = owner->QVBitmap();
    if (bitmap != nullptr) {
      Width = bitmap->Width();
      Height = bitmap->Height();
    }
  }
  TGA_Date = QVTodayAsDate();
  GIF_LZWDecompFunc = QVGlobalSettings().DefGIF_LZWDECOMPFUNC;
}

TIOParams::TIOParams(TQuorvexIO* attachedTo, int) : fAttachedTo(attachedTo) {}

void TIOParams::AssignKeepingOwner(const TIOParams& other) {
  TQuorvexIO* owner = fAttachedTo;
  *this = other;
  fAttachedTo = owner;
}

void TIOParams::ResetInfo() {
  IPTC_Info.clear();
  Annotations.clear();
  JPEG_MarkerList.clear();
  // Resets only the inherited EXIF part to its defaults and leaves this class's own fields alone.
  static_cast<TIOEXIFFields&>(*this) = TIOEXIFFields{};
  GIF_Comments.clear();
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
  TIFF_DocumentName.clear();
  TIFF_ImageDescription.clear();
  TIFF_PageName.clear();
  TIFF_PhotoshopImageResources.clear();
  TIFF_PhotoshopImageSourceData.clear();
  TGA_Descriptor.clear();
  TGA_Author.clear();
  TGA_ImageName.clear();
  PXM_Comments.clear();
  XMP_Info.clear();
  InputICCProfile.Clear();
}

void TIOParams::SetDpiX(int32_t value) {
  fDpiX = value;
  // Keeps the EXIF resolution equal to the DPI, then passes both current values to an attached
  // view, if there is one.
  EXIF_XResolution = value;
  if (fAttachedTo != nullptr && fAttachedTo->AttachedQuorvex() != nullptr)
    fAttachedTo->AttachedQuorvex()->IOResolutionChanged(fDpiX, fDpiY);
}

void TIOParams::SetDpiY(int32_t value) {
  fDpiY = value;
  EXIF_YResolution = value;
  if (fAttachedTo != nullptr && fAttachedTo->AttachedQuorvex() != nullptr)
    fAttachedTo->AttachedQuorvex()->IOResolutionChanged(fDpiX, fDpiY);
}

void TIOParams::SetImageIndex(int32_t value) {
  fImageIndex = value;
  TIFF_ImageIndex = value;
  DCX_ImageIndex = value;
  GIF_ImageIndex = value;
  ICO_ImageIndex = value;
  CUR_ImageIndex = value;
}

void TIOParams::SetImageCount(int32_t value) {
  fImageCount = value;
  TIFF_ImageCount = value;
  GIF_ImageCount = value;
  AVI_FrameCount = value;
  MEDIAFILE_FrameCount = value;
}

void TIOParams::SetColorMapCount(int32_t count) {
  // A zero or negative count empties the palette.
  fColorMap.resize(count > 0 ? static_cast<size_t>(count) : 0, TRGB{0, 0, 0});
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
}  // namespace

std::string TIOParams::GetFileTypeStr() const {
  std::string text;
  // An unknown type gives an empty name, and a reader without Describe adds nothing.
  if (const TQVFileFormatInfo* row = QVFileFormatGetInfo(FileType))
    text = row->FullName + " (" + Upper(row->SuitableExtension) + ")";
  // The format's own details: compression, colour space, version.
  if (const TQVReaderEntry* entry = QVReaderEntryOf(FileType); entry != nullptr && entry->Describe)
    text += entry->Describe(*this);
  return text;
}
