// The exception of a long operation stopped because its result is no longer wanted.
#pragma once

#include "base/qvtypes.h"

// A long operation that stopped because its result is no longer wanted (another file was
// opened, the window closed); nothing it would have changed has changed.
class EQVCancelled : public EQVException {
 public:
  EQVCancelled() : EQVException("cancelled") {}
};
