// The JPEG reader around libjpeg: find the start of the data, read the header with the
// markers, choose the output colour space and scale, decode rows straight into the bitmap
// where the layout allows (through a row buffer where colours must be converted), then
// release the library, apply the colour profile and turn the image upright when asked.
#include "io/jpeg/read_jpeg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/color_lcms.h"
#include "io/detect.h"
#include "io/exif/exif_orientation.h"
#include "io/jpeg/jpeg_error.h"
#include "io/jpeg/jpeg_markers.h"
#include "io/jpeg/jpeg_source.h"
#include "io/reader_guard.h"
#include "raster/color_cmyk.h"
#include "raster/settings.h"

namespace {

// A sequential Huffman-coded block takes at least two bits (a DC and an end-of-block code),
// so one byte of such data can make at most 768 bytes of 24-bit pixels (a grey block);
// rounded up for safety. Progressive and arithmetic-coded data have no such bound.
constexpr int64_t kSequentialExpansion = 1024;
// Legitimate progressive files have a dozen scans; thousands only make a reader spin.
constexpr int kMaxScans = 1000;
// Rows handed to the library per call when they go straight into memory-held rows.
constexpr int32_t kRowBatch = 16;

// --- The library calls, each made inside QVJpegGuard (no destructors in these frames).

struct TCreateCall { j_decompress_ptr cinfo; };
// Arguments and results travel in plain structs, so the guard can pass them as one pointer and the
// caller can read the results after the call.
void CallCreate(void* a) {
  jpeg_create_decompress(static_cast<TCreateCall*>(a)->cinfo);
}

struct THeaderCall { j_decompress_ptr cinfo; boolean requireImage; bool saveMarkers; int result; };
void CallReadHeader(void* a) {
  auto* c = static_cast<THeaderCall*>(a);
  if (c->saveMarkers) {
    jpeg_save_markers(c->cinfo, JPEG_COM, 0xFFFF);
    // Saves COM and all sixteen APPn markers whole, up to 0xFFFF bytes each, so the metadata code
    // can read them from marker_list once the header is in.
    for (int m = 0; m < 16; ++m) jpeg_save_markers(c->cinfo, JPEG_APP0 + m, 0xFFFF);
  }
  // With requireImage FALSE, a tables-only stream ends the header read without an error. result
  // keeps its initial 0 if a fatal error ends the call.
  c->result = jpeg_read_header(c->cinfo, c->requireImage);
}

struct TSimpleCall { j_decompress_ptr cinfo; };
void CallCalcOutput(void* a) { jpeg_calc_output_dimensions(static_cast<TSimpleCall*>(a)->cinfo); }
void CallStart(void* a) { jpeg_start_decompress(static_cast<TSimpleCall*>(a)->cinfo); }
void CallFinish(void* a) { jpeg_finish_decompress(static_cast<TSimpleCall*>(a)->cinfo); }
void CallAbort(void* a) { jpeg_abort_decompress(static_cast<TSimpleCall*>(a)->cinfo); }

struct TRowsCall { j_decompress_ptr cinfo; JSAMPARRAY rows; JDIMENSION count; JDIMENSION got; };
void CallReadRows(void* a) {
  auto* c = static_cast<TRowsCall*>(a);
  // got is how many rows the library actually wrote, which can be fewer than count.
  c->got = jpeg_read_scanlines(c->cinfo, c->rows, c->count);
}

// Stops files whose scans never end (each scan re-reads the whole coefficient buffer).
void MonitorScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  // input_scan_number counts the scans taken so far. Once it passes kMaxScans, the read fails
  // through the error manager's jump.
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    QVJpegFail(cinfo, "too many scans");
}

TIOJPEGColorspace ColorSpaceParam(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ioJPEG_GRAYLEV;
    case JCS_RGB: return ioJPEG_RGB;
    case JCS_CMYK: return ioJPEG_CMYK;
    case JCS_YCCK: return ioJPEG_YCbCrK;
    // Any other stored colour space is reported as YCbCr.
    default: return ioJPEG_YCbCr;
  }
}

J_DCT_METHOD DctMethod(TIOJPEGDctMethod method) {
  switch (method) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// Returns the library's scale denominator: 1, 2, 4 or 8.
int32_t ScaleDenominator(const TIOParams& p, int32_t width, int32_t height) {
  switch (p.JPEG_Scale) {
    case ioJPEG_AUTOCALC: return QVJpegAutoScale(width, height, p.Width, p.Height);
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    default: return 1;
  }
}

// Applied to CMYK rows when invertCMYK is set.
void InvertBytes(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(255 - data[i]);
}

// The rows of a bitmap read: allocated when the size is known, and filled in place (rows of
// a file-backed bitmap are mapped one at a time).
class TBitmapRows : public TQVJpegRowTarget {
 public:
  explicit TBitmapRows(TQVBitmap& bitmap) : bitmap_(bitmap) {}
  bool Start(int32_t width, int32_t height, TQVPixelFormat format) override {
    return bitmap_.Allocate(width, height, format);
  }
  int32_t Open(int32_t y, int32_t count, uint8_t** rows) override {
    // Returns how many row pointers it filled, which can be fewer than asked: a file-held bitmap
    // gives one row per call. Callers must use the returned count.
    if (bitmap_.Location() == qvFile) count = 1;
    for (int32_t k = 0; k < count; ++k) rows[k] = static_cast<uint8_t*>(bitmap_.Scanline(y + k));
    return count;
  }
  // Rows are written in place, so there is nothing to commit.
  void Commit(int32_t) override {}

 private:
  TQVBitmap& bitmap_;
};

class TJpegReader {
 public:
  // bitmap: the image to fill, or nullptr when the rows go to target instead.
  TJpegReader(TStream& input, TStream* tables, TQVBitmap* bitmap, TQVJpegRowTarget& target,
              TIOParams& params, TProgressRec& progress, bool preview, bool raw, bool readMeta,
              bool invertCMYK, bool freeICC, bool loadICC, int32_t maxRows, bool native)
      : in_(input), tables_(tables), bmp_(bitmap), target_(target), p_(params), progress_(progress),
        preview_(preview), raw_(raw), readMeta_(readMeta), invertCMYK_(invertCMYK),
        freeICC_(freeICC), loadICC_(loadICC), maxRows_(maxRows), native_(native) {
    // The library structs start zeroed; Create then sets err and progress.
    std::memset(&cinfo_, 0, sizeof cinfo_);
    std::memset(&monitor_, 0, sizeof monitor_);
  }
  // Destroys the library state only if Finish has not already done so.
  ~TJpegReader() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;

  int32_t Run();

 private:
  // Direct means the library writes target rows itself. CMYKToBGR decodes into a row buffer and
  // converts. Unsupported makes StartTarget fail.
  enum class TPath { Direct, GreyToBGR, CMYKToBGR, Unsupported };

  bool Guard(void (*fn)(void*), void* arg) { return QVJpegGuard(err_, fn, arg); }
  bool Create();
  bool ReadTables();
  bool ReadHeader();
  void ReadResolution();
  void ReadMarkers();
  void ChooseColorSpace();
  bool SetUpColorManagement();
  bool StartTarget();
  void ReadRows();
  void Finish();

  TStream& in_;
  TStream* tables_;
  TQVBitmap* bmp_;
  TQVJpegRowTarget& target_;
  TIOParams& p_;
  TProgressRec& progress_;
  bool preview_, raw_, readMeta_, invertCMYK_, freeICC_, loadICC_;
  int32_t maxRows_;
  bool native_;

  jpeg_decompress_struct cinfo_;
  TQVJpegErrorMgr err_;
  jpeg_progress_mgr monitor_;
  std::unique_ptr<TQVJpegSource> source_, tableSource_;
  bool created_ = false;
  bool started_ = false;
  bool adjustOrientation_ = false;
  // Set together with format_ by ChooseColorSpace; both steer StartTarget and ReadRows.
  TPath path_ = TPath::Direct;
  TQVPixelFormat format_ = qv24RGB;
  std::unique_ptr<TQVIccTransform> cms_;
  // Rows delivered to the target so far, and Run's result.
  int32_t rowsRead_ = 0;
};

bool TJpegReader::Create() {
  cinfo_.err = QVJpegInitErrorMgr(err_, &progress_);
  TCreateCall call{&cinfo_};
  if (!Guard(CallCreate, &call)) return false;
  created_ = true;
  // The library's own working memory (coefficient buffers of progressive files) stays
  // within what one decoded bitmap may take; beyond it the read fails instead of swapping.
  cinfo_.mem->max_memory_to_use = static_cast<long>(std::min<int64_t>(QVReaderLimits().MaxBitmapBytes, LONG_MAX));
  monitor_.progress_monitor = MonitorScans;
  cinfo_.progress = &monitor_;
  return true;
}

bool TJpegReader::ReadTables() {
  // A separate tables stream is read first, without requiring an image, so that its tables are in
  // cinfo_ before the image header. This is skipped when it is the image stream itself, and for
  // previews.
  if (tables_ == nullptr || tables_ == &in_ || preview_) return true;
  tableSource_ = QVJpegMakeSource(*tables_, progress_);
  cinfo_.src = &tableSource_->pub;
  THeaderCall call{&cinfo_, FALSE, false, 0};
  return Guard(CallReadHeader, &call);
}

bool TJpegReader::ReadHeader() {
  source_ = QVJpegMakeSource(in_, progress_);
  cinfo_.src = &source_->pub;
  THeaderCall call{&cinfo_, TRUE, true, 0};
  if (!Guard(CallReadHeader, &call)) return false;
  // An empty stream has already failed the progress context in the source, so the header counts as
  // unread.
  if (progress_.IsAborting()) return false;
  // Anything other than JPEG_HEADER_OK fails, including the 0 left when the call did not finish.
  return call.result == JPEG_HEADER_OK;
}

void TJpegReader::ReadResolution() {
  // Unit 0 (aspect ratio only) and unit 1 (dots per inch) copy the densities as they are. Unit 2
  // is per centimetre: 72 becomes Trunc(182.88) = 182 dpi. Other units leave the DPI unchanged.
  switch (cinfo_.density_unit) {
    case 0:
    case 1:
      p_.SetDpiX(cinfo_.X_density);
      p_.SetDpiY(cinfo_.Y_density);
      break;
    case 2:
      p_.SetDpiX(static_cast<int32_t>(Trunc(cinfo_.X_density * 2.54)));
      p_.SetDpiY(static_cast<int32_t>(Trunc(cinfo_.Y_density * 2.54)));
      break;
    default: break;
  }
}

void TJpegReader::ReadMarkers() {
  QVJpegCopyMarkers(&cinfo_, p_);
  if (!readMeta_) return;
  const int32_t dpiX = p_.DpiX(), dpiY = p_.DpiY();
  if (QVJpegReadMetaMarkers(&cinfo_, p_)) {
    // A header density of 1 x 1 is taken as no real resolution, so EXIF replaces it. EXIF unit 3
    // is centimetres: 118 gives Trunc(299.72) = 299 dpi. Values that are not positive or are out
    // of int range become 0.
    if (dpiX == 1 && dpiY == 1) {
      const double f = p_.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
      const double x = p_.EXIF_XResolution * f, y = p_.EXIF_YResolution * f;
      p_.SetDpiX(x > 0 && x < INT32_MAX ? static_cast<int32_t>(Trunc(x)) : 0);
      p_.SetDpiY(y > 0 && y < INT32_MAX ? static_cast<int32_t>(Trunc(y)) : 0);
    } else {
      // Otherwise the header densities read before the metadata pass are written back, so they win
      // over anything that pass may have set.
      p_.SetDpiX(dpiX);
      p_.SetDpiY(dpiY);
    }
    // Orientation is applied only when an EXIF block was decoded and the params ask for it.
    adjustOrientation_ = p_.JPEG_EnableAdjustOrientation;
  }
}

void TJpegReader::ChooseColorSpace() {
  p_.SetImageCount(1);
  p_.BitsPerSample = 8;
  p_.JPEG_ColorSpace = ColorSpaceParam(cinfo_.jpeg_color_space);
  switch (cinfo_.jpeg_color_space) {
    case JCS_GRAYSCALE:
      p_.SamplesPerPixel = 1;
      // The library widens grey to blue, green, red itself, straight into the rows.
      cinfo_.out_color_space = native_ ? JCS_GRAYSCALE : JCS_EXT_BGR;
      path_ = TPath::Direct;
      format_ = native_ ? qv8g : qv24RGB;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      p_.SamplesPerPixel = 3;
      // raw keeps the stored colour space, so no YCbCr-to-RGB conversion happens.
      if (raw_)
        cinfo_.out_color_space = cinfo_.jpeg_color_space;  // as stored, no swap
      else
        cinfo_.out_color_space = JCS_EXT_BGR;  // the row order of qv24RGB
      path_ = TPath::Direct;
      format_ = qv24RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      p_.SamplesPerPixel = 4;
      cinfo_.out_color_space = JCS_CMYK;  // the library turns YCCK into CMYK
      // Native reads keep CMYK in the target. Otherwise rows are decoded to CMYK in a buffer and
      // converted to 24-bit.
      path_ = native_ ? TPath::Direct : TPath::CMYKToBGR;
      format_ = native_ ? qvCMYK : qv24RGB;
      break;
    // No output space is set. StartTarget fails on Unsupported before any decoding.
    default:
      p_.SamplesPerPixel = cinfo_.num_components;
      path_ = TPath::Unsupported;
      break;
  }
  cinfo_.dct_method = DctMethod(p_.JPEG_DCTMethod);
  p_.FreeColorMap();
  // Valid only after the header has been read, which is why it is set here.
  p_.JPEG_Progressive = jpeg_has_multiple_scans(&cinfo_) != 0;
  p_.OriginalWidth = static_cast<int32_t>(cinfo_.image_width);
  p_.OriginalHeight = static_cast<int32_t>(cinfo_.image_height);
}

bool TJpegReader::SetUpColorManagement() {
  // A transform is made only with a valid profile, colour management enabled, and 24-bit non-raw
  // output. Colour BGR rows are transformed in place; CMYK rows go from the buffer into the target
  // as CMYKInverted input. Grey widened to BGR gets no transform.
  if (!p_.InputICCProfile.IsValid() || !QVGlobalSettings().EnableCMS) return false;
  if (raw_ || format_ != qv24RGB) return false;
  if (cinfo_.out_color_space == JCS_EXT_BGR && cinfo_.jpeg_color_space != JCS_GRAYSCALE)
    cms_ = TQVIccTransform::Create(p_.InputICCProfile.Data(), TQVIccInput::BGR);
  else if (cinfo_.out_color_space == JCS_CMYK)
    cms_ = TQVIccTransform::Create(p_.InputICCProfile.Data(), TQVIccInput::CMYKInverted);
  return cms_ != nullptr;
}

bool TJpegReader::StartTarget() {
  if (path_ == TPath::Unsupported) {
    progress_.Fail("JPEG: images of " + std::to_string(cinfo_.num_components) +
                   " components in an unknown colour space are not supported");
    return false;
  }
  // Only sequential Huffman data gets the expansion bound; progressive or arithmetic data passes
  // 0.
  const bool sequential = !cinfo_.progressive_mode && !cinfo_.arith_code;
  // Bytes still available: those left in the stream, plus those the source has buffered but the
  // library has not consumed.
  const int64_t left = QVStreamBytesLeft(in_) + static_cast<int64_t>(source_->pub.bytes_in_buffer);
  // The whole image is decoded whatever the scale: bound its size by the data present.
  if (!QVGuardImageSize(cinfo_.image_width, cinfo_.image_height, 24, left,
                        sequential ? kSequentialExpansion : 0, progress_, "JPEG"))
    return false;
  // Checks the output at the chosen scale and pixel depth, without a data bound (-1).
  if (!QVGuardImageSize(cinfo_.output_width, cinfo_.output_height, QVPixelFormat2BitCount(format_), -1, 0,
                        progress_, "JPEG"))
    return false;
  if (!target_.Start(static_cast<int32_t>(cinfo_.output_width), static_cast<int32_t>(cinfo_.output_height),
                     format_)) {
    progress_.Fail("JPEG: cannot allocate a " + std::to_string(cinfo_.output_width) + " x " +
                   std::to_string(cinfo_.output_height) + " bitmap");
    return false;
  }
  return true;
}

void TJpegReader::ReadRows() {
  const int32_t height = static_cast<int32_t>(cinfo_.output_height);
  const int32_t width = static_cast<int32_t>(cinfo_.output_width);
  // A negative maxRows means every row.
  if (maxRows_ < 0) maxRows_ = height;
  // Percent per row: 400 rows gives 0.25.
  progress_.per1 = height > 0 ? 100.0 / height : 0;
  const bool direct = path_ == TPath::Direct;
  const size_t components = static_cast<size_t>(cinfo_.output_components);
  const size_t rowBytes = static_cast<size_t>(width) * components;
  std::vector<uint8_t> buffer;
  // Only the converting path needs a buffer. It is sized for a full batch of rows, each
  // output_components bytes per pixel (4 for CMYK).
  if (!direct) buffer.resize(rowBytes * kRowBatch);
  // Inverts only when the library outputs CMYK, which covers native CMYK rows and buffered rows
  // before conversion.
  const bool invertInPlace = invertCMYK_ && cinfo_.out_color_space == JCS_CMYK;
  TQVDataAccess access;
  if (bmp_ != nullptr) {
    access = bmp_->Access;
    // Write-only access is used only for direct rows with no inversion and no transform. Otherwise
    // read access is added. The previous access is restored after the loop.
    bmp_->Access = direct && !invertInPlace && !cms_ ? TQVDataAccess{qvdWrite} : TQVDataAccess{qvdRead, qvdWrite};
  }
  JSAMPROW rows[kRowBatch];
  uint8_t* places[kRowBatch];
  while (!progress_.IsAborting() && cinfo_.output_scanline < cinfo_.output_height && rowsRead_ < maxRows_) {
    // The batch is the smallest of 16, the rows left under maxRows, and the rows left in the
    // image. For example, maxRows 20 after 16 rows gives 4.
    int32_t count = std::min({kRowBatch, maxRows_ - rowsRead_, height - static_cast<int32_t>(cinfo_.output_scanline)});
    // The target may give fewer rows than asked, and the library is then asked for only that many.
    if (direct) count = target_.Open(rowsRead_, count, places);
    for (int32_t i = 0; i < count; ++i) rows[i] = direct ? places[i] : buffer.data() + rowBytes * i;
    TRowsCall call{&cinfo_, rows, static_cast<JDIMENSION>(count), 0};
    const bool ok = Guard(CallReadRows, &call);
    // After a fatal error got is 0 and the loop ends below. Rows already delivered stay in the
    // target.
    const int32_t got = ok ? static_cast<int32_t>(call.got) : 0;
    for (int32_t i = 0; i < got; ++i) {
      if (invertInPlace) InvertBytes(rows[i], rowBytes);
      if (direct && cms_) cms_->Apply(rows[i], rows[i], width);
    }
    if (direct) {
      target_.Commit(got);
    } else {
      // Colours converted into the target's rows, as many at a time as it gives.
      for (int32_t done = 0; done < got;) {
        // Open may return fewer rows than requested, so converted rows are handed over in as many
        // rounds as it takes.
        const int32_t n = target_.Open(rowsRead_ + done, got - done, places);
        for (int32_t i = 0; i < n; ++i) {
          if (cms_)
            cms_->Apply(rows[done + i], places[i], width);
          else
            QVCMYK2RGBRow(reinterpret_cast<const TCMYK*>(rows[done + i]), reinterpret_cast<TRGB*>(places[i]), width);
        }
        target_.Commit(n);
        done += n;
      }
    }
    rowsRead_ += got;
    if (progress_.fOnProgress) progress_.Report(static_cast<int32_t>(Trunc(rowsRead_ * progress_.per1)));
    // Stops on a fatal error, or when the library delivers nothing.
    if (!ok || got == 0) break;
  }
  if (bmp_ != nullptr) bmp_->Access = access;
  // Fewer rows than wanted fails the read, unless it was already aborting, in which case the
  // earlier message stays.
  if (rowsRead_ < maxRows_) {
    if (!progress_.IsAborting())
      progress_.Fail("JPEG: " + std::to_string(rowsRead_) + " of " + std::to_string(maxRows_) + " rows read");
  }
}

void TJpegReader::Finish() {
  // Taken before cms_ can be reset.
  const bool cmsActive = cms_ != nullptr;
  // The colours are already converted here, so every APP2 marker is dropped from the copied list.
  // Under qviiApplyAndReset, the EXIF interoperability fields are cleared too. Otherwise the
  // profile is attached to the bitmap.
  if (freeICC_ && cmsActive) {
    cms_.reset();
    auto& markers = p_.JPEG_MarkerList;
    markers.erase(std::remove_if(markers.begin(), markers.end(),
                                 [](const TIOMarker& m) { return m.Type == JPEG_APP0 + 2; }),
                  markers.end());
    if (QVGlobalSettings().EXIFInteroperabilityIndexUsage == qviiApplyAndReset) {
      p_.EXIF_InteropIndex.clear();
      p_.EXIF_InteropVersion.clear();
    }
  } else if (p_.InputICCProfile.IsValid() && !preview_ && bmp_ != nullptr) {
    bmp_->ColorProfile.Assign(p_.InputICCProfile);
  }
  // Finishing or aborting happens only after a successful start, and not on an aborted read.
  if (created_ && started_ && !progress_.IsAborting()) {
    TSimpleCall call{&cinfo_};
    if (cinfo_.output_scanline < cinfo_.output_height) {
      // Stopped on purpose after MaxRows: drop the rest rather than demand it.
      Guard(CallAbort, &call);
    } else {
      // Trailing damage after a complete image only costs a warning.
      err_.progress = nullptr;
      // Progress is detached so that a fatal error at this stage stays off the progress context.
      // It is counted instead as one more warning, with its code.
      if (!Guard(CallFinish, &call)) ++err_.warningTot, err_.warningCode = err_.errorCode;
    }
  }
  // Destroyed here on every path out of Run, so the flag is cleared and the destructor does
  // nothing later.
  if (created_) {
    jpeg_destroy_decompress(&cinfo_);
    created_ = false;
  }
  // Copied on failure paths too, since every exit of Run after the signature check goes through
  // Finish.
  p_.JPEG_WarningTot = err_.warningTot;
  p_.JPEG_WarningCode = err_.warningCode;
  // The image is turned only after the library is released. Success sets EXIF_Orientation to 1, so
  // the image is not turned again.
  if (adjustOrientation_ && !preview_ && bmp_ != nullptr && !bmp_->IsEmpty()) {
    if (!QVApplyExifOrientation(*bmp_, p_.EXIF_Orientation))
      progress_.Fail("JPEG: cannot allocate the upright bitmap");
    else
      p_.EXIF_Orientation = 1;
  }
}

int32_t TJpegReader::Run() {
  p_.JPEG_WarningTot = 0;
  p_.JPEG_WarningCode = 0;
  err_.warningTot = err_.warningCode = 0;
  // A negative start means no JPEG data was found.
  const int64_t start = JpegTryStream(in_, true);
  if (start < 0) {
    progress_.Fail("JPEG: no JPEG signature within the first 150 bytes");
    return 0;
  }
  in_.SetPosition(start);
  // The ICC profile is gathered from the raw stream before the library reads it; QVScanJpegICC
  // restores the position.
  if (loadICC_) QVGetJpegICC(in_, p_);

  // Each step runs only if the one before it succeeded. Finish still runs, so the library is
  // destroyed and warnings are copied.
  if (!Create() || !ReadTables() || !ReadHeader()) {
    if (!progress_.IsAborting()) progress_.Fail("JPEG: the header cannot be read");
    Finish();
    return 0;
  }
  ReadResolution();
  ReadMarkers();
  // An R03 interop index with no embedded profile gets the built-in Adobe RGB (1998) profile,
  // unless the setting says to ignore the index.
  if (p_.EXIF_InteropIndex == "R03" && !p_.InputICCProfile.IsValid() &&
      QVGlobalSettings().EXIFInteroperabilityIndexUsage != qviiIgnore) {
    const std::vector<uint8_t>& adobe = QVAdobeRGB1998Profile();
    p_.InputICCProfile.LoadFromBuffer(adobe.data(), adobe.size());
  }
  ChooseColorSpace();
  const int32_t denom = ScaleDenominator(p_, static_cast<int32_t>(cinfo_.image_width),
                                         static_cast<int32_t>(cinfo_.image_height));
  cinfo_.scale_num = 1;
  cinfo_.scale_denom = static_cast<unsigned int>(denom);
  p_.JPEG_Scale_Used = denom;

  // A preview stops after the header and reports the stored size, not the scaled one.
  if (preview_) {
    p_.Width = static_cast<int32_t>(cinfo_.image_width);
    p_.Height = static_cast<int32_t>(cinfo_.image_height);
    Finish();
    return 0;
  }
  TSimpleCall calc{&cinfo_};
  // Output dimensions for the scale are computed only for supported spaces. For Unsupported,
  // StartTarget reports the failure.
  if (path_ != TPath::Unsupported && !Guard(CallCalcOutput, &calc)) {
    Finish();
    return 0;
  }
  // The result is not needed here; cms_ tells ReadRows and Finish whether a transform exists.
  SetUpColorManagement();
  if (!StartTarget()) {
    Finish();
    return 0;
  }
  TSimpleCall begin{&cinfo_};
  if (!Guard(CallStart, &begin)) {
    Finish();
    return 0;
  }
  // Tells Finish that the library must be finished or aborted.
  started_ = true;
  p_.Width = static_cast<int32_t>(cinfo_.output_width);
  p_.Height = static_cast<int32_t>(cinfo_.output_height);
  ReadRows();
  Finish();
  return rowsRead_;
}

}  // namespace

// Picks the largest denominator that still covers the wanted size. A 4000 x 3000 image wanted at
// 300 x 300 gives 500 x 375 at 8, so 8. It returns 1 when no size is given.
int32_t QVJpegAutoScale(int32_t width, int32_t height, int32_t wantedWidth, int32_t wantedHeight) {
  if (wantedWidth <= 0 || wantedHeight <= 0) return 1;
  for (int32_t d : {8, 4, 2})
    if (width / d >= wantedWidth && height / d >= wantedHeight) return d;
  return 1;
}

int32_t ReadJpegStream(TStream& InputStream, TStream* TableStream, TQVBitmap& Bitmap,
                       TIOParams& IOParams, TProgressRec& xProgress, bool Preview, bool Raw,
                       bool ReadMetaTags, bool invertCMYK, bool freeICC, bool loadicc,
                       int32_t MaxRows, bool NativeFormat) {
  QVRegisterCMYKProfileEngine();
  // Thumbnail mode: the EXIF block's thumbnail when it has one; otherwise a full-size
  // request becomes a scaled read into about 300 x 300.
  if (IOParams.JPEG_GetExifThumbnail && !Preview) {
    // First a preview pass with metadata fills EXIF_Bitmap. The flag is off during that pass, then
    // restored together with the stream position.
    const int64_t start = InputStream.Position();
    IOParams.JPEG_GetExifThumbnail = false;
    ReadJpegStream(InputStream, TableStream, Bitmap, IOParams, xProgress, true, Raw, true, invertCMYK, freeICC, false,
                   MaxRows, NativeFormat);
    IOParams.JPEG_GetExifThumbnail = true;
    InputStream.SetPosition(start);
    // The thumbnail is copied into Bitmap, and its height is returned as the row count.
    if (!xProgress.IsAborting() && IOParams.EXIF_Bitmap && !IOParams.EXIF_Bitmap->IsEmpty()) {
      Bitmap.Assign(IOParams.EXIF_Bitmap.get());
      return Bitmap.Height();
    }
  }
  // With no thumbnail, a full-size request is read again at AUTOCALC scale toward 300 x 300. Width
  // and Height are put back only on abort; otherwise they keep the size actually read.
  if (IOParams.JPEG_GetExifThumbnail && IOParams.JPEG_Scale == ioJPEG_FULLSIZE && !Preview) {
    const int32_t w = IOParams.Width, h = IOParams.Height;
    IOParams.JPEG_GetExifThumbnail = false;
    IOParams.JPEG_Scale = ioJPEG_AUTOCALC;
    IOParams.Width = IOParams.Height = 300;
    const int32_t rows = ReadJpegStream(InputStream, TableStream, Bitmap, IOParams, xProgress, Preview, Raw,
                                        ReadMetaTags, invertCMYK, freeICC, loadicc, MaxRows, NativeFormat);
    IOParams.JPEG_GetExifThumbnail = true;
    IOParams.JPEG_Scale = ioJPEG_FULLSIZE;
    if (xProgress.IsAborting()) {
      IOParams.Width = w;
      IOParams.Height = h;
    }
    return rows;
  }
  TBitmapRows rows(Bitmap);
  TJpegReader reader(InputStream, TableStream, &Bitmap, rows, IOParams, xProgress, Preview, Raw,
                     ReadMetaTags, invertCMYK, freeICC, loadicc, MaxRows, NativeFormat);
  return reader.Run();
}

// Reads rows into a caller's target with no bitmap, no metadata and no ICC loading. It keeps
// native grey and CMYK formats, reads all rows, and sets freeICC.
int32_t ReadJpegRows(TStream& InputStream, TStream* TableStream, TQVJpegRowTarget& target,
                     TIOParams& IOParams, TProgressRec& xProgress, bool Raw) {
  TJpegReader reader(InputStream, TableStream, nullptr, target, IOParams, xProgress, false, Raw, false,
                     false, true, false, -1, true);
  return reader.Run();
}
