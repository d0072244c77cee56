// CMYK <-> RGB. CMYK bytes are stored inverted (255 no ink, 0 full ink).
//
// Two paths: a colour engine (transforms between the built-in CMYK profile and sRGB),
// registered by the code that owns the profile and set up once on first use while the
// global UseCMYKProfile is on; otherwise the formulas on the stored bytes:
//   CMYK -> RGB: R = C*K div 255, G = M*K div 255, B = Y*K div 255
//   RGB -> CMYK: K = max(R, G, B); C = R*255 div K, M = G*255 div K, Y = B*255 div K
//                (K = 0: C = M = Y = 255)
#pragma once

#include <cstdint>
#include <memory>

#include "base/qvtypes.h"

class TQVCMYKEngine {
 public:
  virtual ~TQVCMYKEngine() = default;
  // count pixels; CMYK as stored (inverted), RGB as B, G, R bytes.
  virtual void CMYKToRGB(const TCMYK* src, TRGB* dst, int32_t count) = 0;
  virtual void RGBToCMYK(const TRGB* src, TCMYK* dst, int32_t count) = 0;
};

// Builds the engine; returns nullptr when it cannot be set up.
using TQVCMYKEngineFactory = std::unique_ptr<TQVCMYKEngine> (*)();
void QVSetCMYKEngineFactory(TQVCMYKEngineFactory factory);

// The engine to use now: nullptr when UseCMYKProfile is off, none is registered or its
// set-up failed (a failed set-up is not retried until another factory is registered).
TQVCMYKEngine* QVCMYKEngine();

// Formula path, always available.
TRGB QVCMYK2RGBFormula(const TCMYK& cmyk);
TCMYK QVRGB2CMYKFormula(const TRGB& rgb);

// Whole rows through the current path.
void QVCMYK2RGBRow(const TCMYK* src, TRGB* dst, int32_t count);
void QVRGB2CMYKRow(const TRGB* src, TCMYK* dst, int32_t count);
