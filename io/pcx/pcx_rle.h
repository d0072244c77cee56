// The run-length coding of PCX lines: a byte below 192 stands for itself; a byte b of 192 or
// more repeats the byte after it (b and 63) times. The planes of a row and the rows follow
// each other without break, and a run may go on across their ends, so the decoder works on
// one continuous stream of line bytes and carries an unfinished run from call to call.
#pragma once

#include <cstdint>

struct TPcxRun {
  int32_t count = 0;  // bytes of the run still to write
  uint8_t value = 0;
};

// Decodes into out[0 .. n) from src[0 .. srcLen), finishing a pending run first. Returns the
// bytes of src consumed; produced receives the bytes written (n unless src ran out; a run
// header whose value byte is not in src is left unconsumed). out must have 64 writable bytes
// past n: whole vectors are stored ahead of the count.
int64_t PcxDecodeRle(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                     int64_t& produced);
// The same, a byte at a time (the reference of the vector path).
int64_t PcxDecodeRlePlain(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                          int64_t& produced);
