/*
 * Error handling for the JPEG library. Library errors and QVJpegFail save a message, report it to
 * the caller's progress record, and longjmp back into QVJpegGuard, which then returns false.
 * Warnings are only counted, and the library's own printing is silenced. QVJpegInitErrorMgr has to
 * set up the manager before decoding, and library calls have to run inside QVJpegGuard so that the
 * jump has a target.
 */
#include "io/jpeg/jpeg_error.h"

#include <cstring>
#include <string>

#include "io/progress.h"

namespace {

TQVJpegErrorMgr& Mgr(j_common_ptr cinfo) { return *reinterpret_cast<TQVJpegErrorMgr*>(cinfo->err); }

// The library's text for a code with every printf conversion replaced by "?".
void StandardText(const jpeg_error_mgr& err, int code, char* out, size_t size) {
  const char* text = nullptr;
  // A code outside the table, or one without text, falls back to a fixed message.
  if (code > 0 && code <= err.last_jpeg_message) text = err.jpeg_message_table[code];
  if (text == nullptr) text = "Bogus message code ?";
  size_t n = 0;
  // For example, "Bogus message code %d" becomes "Bogus message code ?" and "%%" stays "%". The n
  // + 1 < size test leaves room for the terminator.
  for (const char* p = text; *p != 0 && n + 1 < size; ++p) {
    if (*p != '%') {
      out[n++] = *p;
      continue;
    }
    // Skip flags, width and length up to the conversion letter.
    ++p;
    while (*p != 0 && std::strchr("-+ #0123456789.hlzj", *p) != nullptr) ++p;
    if (*p == 0) break;
    if (*p == '%') {
      out[n++] = '%';
      continue;
    }
    out[n++] = '?';
  }
  out[n] = 0;
}

void Record(TQVJpegErrorMgr& m, const char* why) {
  if (m.progress == nullptr) return;
  // Too few scanlines is how the library answers an early stop: it only aborts the read.
  if (m.errorCode == JERR_TOO_LITTLE_DATA) {
    if (m.progress->Aborting != nullptr) m.progress->Aborting->store(true);
    return;
  }
  m.progress->Fail(std::string("JPEG: ") + why);
}

void ErrorExit(j_common_ptr cinfo) {
  TQVJpegErrorMgr& m = Mgr(cinfo);
  m.errorCode = cinfo->err->msg_code;
  StandardText(*cinfo->err, m.errorCode, m.message, sizeof m.message);
  Record(m, m.message);
  std::longjmp(m.jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int msgLevel) {
  // In the library, negative levels are warnings; they are counted here and never shown.
  if (msgLevel >= 0) return;  // trace messages
  TQVJpegErrorMgr& m = Mgr(cinfo);
  ++m.warningTot;
  m.warningCode = cinfo->err->msg_code;
}

void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }

void ResetErrorMgr(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

}  // namespace

jpeg_error_mgr* QVJpegInitErrorMgr(TQVJpegErrorMgr& mgr, TProgressRec* progress) {
  jpeg_std_error(&mgr.pub);
  mgr.pub.error_exit = ErrorExit;
  mgr.pub.emit_message = EmitMessage;
  mgr.pub.output_message = OutputMessage;
  mgr.pub.format_message = FormatMessage;
  mgr.pub.reset_error_mgr = ResetErrorMgr;
  mgr.progress = progress;
  mgr.warningTot = 0;
  mgr.warningCode = 0;
  mgr.errorCode = 0;
  mgr.message[0] = 0;
  return &mgr.pub;
}

void QVJpegFail(j_common_ptr cinfo, const char* why) {
  TQVJpegErrorMgr& m = Mgr(cinfo);
  m.errorCode = -1;
  std::snprintf(m.message, sizeof m.message, "%s", why);
  Record(m, m.message);
  std::longjmp(m.jump, 1);
}

bool QVJpegGuard(TQVJpegErrorMgr& mgr, void (*fn)(void*), void* arg) {
  // setjmp returns non-zero only when ErrorExit or QVJpegFail jumps back, so a failure inside fn
  // makes this return false.
  if (setjmp(mgr.jump) != 0) return false;
  fn(arg);
  return true;
}
