// Worker threads of the resampler: the thread count for an image, and a runner that splits a
// range of rows into consecutive bands, one thread each, joined before it returns.
#pragma once

#include <cstdint>
#include <functional>

// Bands of rows: n bands of rows div n rows, the last one taking the remainder. With one
// band the work runs on the calling thread; otherwise every band gets a thread of its own.
// `work(first, end, band)` handles rows first .. end - 1. An exception thrown by a band is
// rethrown on the calling thread after every thread has been joined.
void QVRunRowBands(int32_t rows, int32_t bands,
                   const std::function<void(int32_t first, int32_t end, int32_t band)>& work);
// The same bands where nothing asks for a thread per band (the fast linear strips, the
// nearest stretch): the calling thread works on the last band instead of waiting, so one
// thread fewer is started.
void QVShareRowBands(int32_t rows, int32_t bands,
                     const std::function<void(int32_t first, int32_t end, int32_t band)>& work);
