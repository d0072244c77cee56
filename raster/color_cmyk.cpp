/*
 * Keeps one process-wide slot for the CMYK engine, guarded by a mutex. The engine is built lazily
 * from a registered factory. Single pixels and whole rows go to that engine, or to the
 * inverted-byte formulas when no engine is available. Registering a factory drops the current
 * engine, so the next QVCMYKEngine call builds a new one.
 */
#include "raster/color_cmyk.h"

#include <algorithm>
#include <mutex>

#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

struct EngineSlot {
  std::mutex lock;
  TQVCMYKEngineFactory factory = nullptr;
  std::unique_ptr<TQVCMYKEngine> engine;
  // Set once the factory has been called, even when it returned null, so the factory runs at most
  // once per registration.
  bool tried = false;
};

EngineSlot& Slot() {
  // A function-local static: it is constructed once, on first use, with thread-safe
  // initialisation.
  static EngineSlot slot;
  return slot;
}

}  // namespace

void QVSetCMYKEngineFactory(TQVCMYKEngineFactory factory) {
  EngineSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.factory = factory;
  slot.engine.reset();
  slot.tried = false;
}

TQVCMYKEngine* QVCMYKEngine() {
  // The setting is checked before locking, so switching it off bypasses the engine without
  // destroying it.
  if (!QVGlobalSettings().UseCMYKProfile) return nullptr;
  EngineSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (!slot.tried) {
    slot.tried = true;
    if (slot.factory) slot.engine = slot.factory();
  }
  // The engine stays owned by the slot until the next QVSetCMYKEngineFactory resets it.
  return slot.engine.get();
}

TRGB QVCMYK2RGBFormula(const TCMYK& cmyk) {
  const int k = cmyk.k;
  // Integer math truncates: c=255 (no ink) with k=128 gives r = 255*128/255 = 128.
  return CreateRGB(static_cast<uint8_t>(cmyk.c * k / 255), static_cast<uint8_t>(cmyk.m * k / 255),
                   static_cast<uint8_t>(cmyk.y * k / 255));
}

TCMYK QVRGB2CMYKFormula(const TRGB& rgb) {
  const int k = std::max({rgb.r, rgb.g, rgb.b});
  // Black has no maximum to divide by: C, M and Y get no ink and K is 0, which is full ink.
  if (k == 0) return TCMYK{255, 255, 255, 0};
  // Example: rgb (100, 50, 0) gives k=100, c=255, m=127, y=0.
  return TCMYK{static_cast<uint8_t>(rgb.r * 255 / k), static_cast<uint8_t>(rgb.g * 255 / k),
               static_cast<uint8_t>(rgb.b * 255 / k), static_cast<uint8_t>(k)};
}

TRGB QVCMYK2RGB(const TCMYK& cmyk) {
  TRGB out;
  QVCMYK2RGBRow(&cmyk, &out, 1);
  return out;
}

TCMYK QVRGB2CMYK(const TRGB& rgb) {
  TCMYK out;
  QVRGB2CMYKRow(&rgb, &out, 1);
  return out;
}

void QVCMYK2RGBRow(const TCMYK* src, TRGB* dst, int32_t count) {
  if (TQVCMYKEngine* engine = QVCMYKEngine()) return engine->CMYKToRGB(src, dst, count);
  for (int32_t i = 0; i < count; ++i) dst[i] = QVCMYK2RGBFormula(src[i]);
}

void QVRGB2CMYKRow(const TRGB* src, TCMYK* dst, int32_t count) {
  if (TQVCMYKEngine* engine = QVCMYKEngine()) return engine->RGBToCMYK(src, dst, count);
  for (int32_t i = 0; i < count; ++i) dst[i] = QVRGB2CMYKFormula(src[i]);
}
