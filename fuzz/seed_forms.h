// Helpers of the seed forms that start from a decoded image.
#pragma once

#include "fuzz/seed_corpus.h"

class TQVBitmap;
class TMemoryStream;

// Reads a conformance image by its content; false when no reader takes it.
bool QVReadSeedImage(const TSeedBytes& file, TQVBitmap& bitmap);
// The bytes written to a memory stream so far.
TSeedBytes QVStreamBytes(TMemoryStream& stream);
