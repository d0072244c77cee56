// The drawing surface of a control or a platform bitmap: pen, brush and font state and the
// drawing operations the view and its painting rely on. Implemented by the windowing layer.
#pragma once

#include <string>

#include "raster/qvtypes.h"

class TCanvas {
 public:
  virtual ~TCanvas() = default;
};
