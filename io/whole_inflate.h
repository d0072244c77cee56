// Inflating a whole zlib stream in one call, for data whose compressed bytes and inflated
// size are both at hand (a TIFF strip, a block of known size): a whole-buffer inflater
// needs far fewer instructions than a streaming one. Streams without a known end keep to
// zlib. The decompressor is made once per thread and reused by every call on it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TQVWholeInflate {
  Whole,     // the stream filled the room exactly and ended there, its check value sound
  Short,     // the stream ended, check value sound, after fewer bytes than the room
  Overlong,  // the stream holds more than the room: nothing in the room can be used
  Damaged,   // bad header or data, or the stream stops before its end or its check value:
             // nothing in the room can be used
  BadCheck,  // the stream inflated whole, but its stored check value disagrees
};

struct TQVInflated {
  TQVWholeInflate Result = TQVWholeInflate::Damaged;
  size_t Bytes = 0;  // inflated bytes in the room (Whole, Short, BadCheck)
};

// Inflates the zlib stream at in (inSize bytes, trailing bytes after its end ignored) into
// the room at out of roomSize bytes; writes no byte beyond the room and allocates nothing.
// verifyCheck false skips the stored check value (fuzzers).
TQVInflated QVInflateZlibWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t roomSize,
                               bool verifyCheck);

// Whether callers take the whole-buffer road where they could; tests and fuzzers switch it
// off to compare with zlib's streaming road.
bool& QVWholeInflateEnabled();
