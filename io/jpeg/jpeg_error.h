// The JPEG library reports fatal errors by calling error_exit, which must not return. Ours
// records the message and jumps back to the one small function that made the library call
// (QVJpegGuard); that function holds the setjmp and nothing with a destructor lives between
// it and the library, so the jump skips no C++ clean-up.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdint>

#include <jpeglib.h>
#include <jerror.h>

struct TProgressRec;

struct TQVJpegErrorMgr {
  jpeg_error_mgr pub;          // first, so the library's pointer converts back to ours
  std::jmp_buf jump;
  TProgressRec* progress;      // the read's progress context; nullptr once detached
  int32_t warningTot;          // library warnings (corrupt data stepped over)
  int32_t warningCode;         // the last warning's message code
  int32_t errorCode;           // the last fatal error's code, 0 when none
  char message[JMSG_LENGTH_MAX];  // its standard text, each placeholder shown as "?"
};

// Installs our handlers into mgr and returns the library's view of it.
jpeg_error_mgr* QVJpegInitErrorMgr(TQVJpegErrorMgr& mgr, TProgressRec* progress);

// Raises a fatal error of our own (from a library callback) with the given text.
[[noreturn]] void QVJpegFail(j_common_ptr cinfo, const char* why);

// Runs fn(arg), which must only call into the library. Returns false when the library
// ended it with a fatal error (already recorded in the error manager and the progress
// context).
bool QVJpegGuard(TQVJpegErrorMgr& mgr, void (*fn)(void*), void* arg);
