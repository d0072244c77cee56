// Sets which road Deflate data takes for one scope: the whole-buffer inflater, or zlib's
// streaming one, so that tests can compare the two.
#pragma once

#include "io/whole_inflate.h"

namespace qvtest {

class TWholeRoad {
 public:
  explicit TWholeRoad(bool on) : saved_(QVWholeInflateEnabled()) { QVWholeInflateEnabled() = on; }
  ~TWholeRoad() { QVWholeInflateEnabled() = saved_; }
  TWholeRoad(const TWholeRoad&) = delete;
  TWholeRoad& operator=(const TWholeRoad&) = delete;

 private:
  bool saved_;
};

}  // namespace qvtest
