// The parameters record a bitmap may carry (declared in raster/bitmap.h).
#include "io/io_params.h"
#include "raster/bitmap.h"

void TQVBitmap::SetParamsEnabled(bool value) {
  if (value && !fParams)
    fParams = std::make_shared<TIOParams>();
  else if (!value)
    fParams.reset();
}
