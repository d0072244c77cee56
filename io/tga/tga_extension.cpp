/*
 * Reads the Targa version 2 footer and extension area into the TGA fields of the parameters, and
 * turns a calendar date and time into a day count with a fraction. TgaReadExtension first resets
 * every field to its default. It then looks for the 26-byte footer at the stream's end, and reads
 * the extension block only when the signature matches and the offset points inside the file; each
 * value is taken only where it passes its checks. Get16, Get32 and Text read the little-endian
 * numbers and zero-ended strings of both blocks.
 */
#include "io/tga/tga_extension.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t{Get16(p)} | uint32_t{Get16(p + 2)} << 16;
}

// The text of n bytes: up to the first zero byte.
std::string Text(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p),
                     strnlen(reinterpret_cast<const char*>(p), n));
}

}  // namespace

bool TgaEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, double& value) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // ok() rejects dates the calendar lacks; a negative month or day cast to unsigned becomes a huge
  // value and fails here too.
  if (!date.ok()) return false;
  // Days from 1899-12-30 to 1970-01-01.
  constexpr int64_t kEpochOffsetDays = 25569;
  // sys_days counts from 1970-01-01, so 1970-01-02 gives 1 + 25569 = 25570.
  const int64_t days = sys_days(date).time_since_epoch().count() + kEpochOffsetDays;
  // The time is the fraction of a day: 12:00:00 adds 43200 / 86400 = 0.5, so noon of 1970-01-02 is
  // 25570.5.
  value = static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return true;
}

void TgaReadExtension(TStream& stream, int64_t start, TIOParams& params) {
  params.TGA_Author.clear();
  // Defaults come first, so every early return below leaves them in place.
  params.TGA_Date = QVTodayAsDate();
  params.TGA_ImageName.clear();
  params.TGA_Background = TRGB{0, 0, 0};
  params.TGA_AspectRatio = 1;
  params.TGA_Gamma = 2.2;

  const int64_t size = stream.Size();
  // A footer needs room beside the 18-byte header.
  if (size - start < 18 + 26) return;
  uint8_t footer[26] = {};
  // The footer is the last 26 bytes of the whole stream, not counted from start.
  stream.SetPosition(size - 26);
  if (stream.Read(footer, 26) != 26 || Text(footer + 8, 18) != "TRUEVISION-XFILE.") return;
  // Offset 0 says the file has no extension area.
  const uint32_t offset = Get32(footer);
  // The offset counts from the image's start; zero or past the end keeps the defaults.
  if (offset == 0 || start + offset >= size) return;
  // The block starts as zeros; a zero date, aspect or gamma field keeps its default.
  uint8_t e[495] = {};
  stream.SetPosition(start + offset);
  stream.Read(e, sizeof e);

  params.TGA_Author = Text(e + 2, 41);
  const int32_t month = Get16(e + 367), day = Get16(e + 369), year = Get16(e + 371);
  const int32_t hour = Get16(e + 373), minute = Get16(e + 375), second = Get16(e + 377);
  double date = 0;
  // The range checks come first; TgaEncodeDateTime then rejects days too large for their month.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 2499 &&
      hour < 24 && minute < 60 && second < 60 &&
      TgaEncodeDateTime(year, month, day, hour, minute, second, date))
    params.TGA_Date = date;
  params.TGA_ImageName = Text(e + 379, 41);
  // The key colour's bytes at 471 to 473 go into TRGB in reverse order.
  params.TGA_Background = TRGB{e[473], e[472], e[471]};
  const uint16_t aspectNum = Get16(e + 474), aspectDen = Get16(e + 476);
  // A 4 and 3 pair gives 1.333; a zero on either side keeps 1.
  if (aspectNum != 0 && aspectDen != 0)
    params.TGA_AspectRatio = static_cast<double>(aspectNum) / aspectDen;
  const uint16_t gammaNum = Get16(e + 478), gammaDen = Get16(e + 480);
  // A 22 and 10 pair gives 2.2.
  if (gammaNum != 0 && gammaDen != 0) params.TGA_Gamma = static_cast<double>(gammaNum) / gammaDen;
}
