// Very large memory blocks are faulted in by a helper thread, from their end (where a
// bottom-up bitmap keeps its first rows) towards their start, while the decoder that fills
// them runs on its own core. A fresh page costs the kernel a clear (and, on a virtual
// machine, often the host a fault) when it is first written; for an image of hundreds of
// megabytes that is seconds, which the helper takes off the decoding thread. The contents
// are never touched: the kernel populates pages as if written and leaves pages already
// there as they are.
#pragma once

#include <cstddef>

// Blocks of at least this many bytes are faulted in ahead.
inline constexpr size_t kQVPrefaultMinSize = size_t{256} << 20;

// Queues block for faulting in (when prefaulting is on and the block is large enough).
void QVPrefaultStart(void* block, size_t size);
// Takes block off the queue and, when the helper is faulting it in, waits until it has let
// go; after this the block may be unmapped.
void QVPrefaultStop(void* block, size_t size);
// While held (as many releases as holds), the helper faults nothing in, so that a read whose
// result is awaited first (a reduced picture) has the cores; the blocks it would fault in
// meanwhile fault in as they are written.
void QVPrefaultHold();
void QVPrefaultRelease();
// Whether the helper is held.
bool QVPrefaultHeld();
// Switches prefaulting on (the default) or off; returns the previous state. Benchmarks that
// compare one thread with one thread switch it off.
bool QVSetPrefault(bool on);
