// Copying the view's 24-bit back buffer to the window, the one copy every paint makes:
// onto another 24-bit bitmap, onto a 32-bit surface like the screen's, and through a real
// paint event of a control (offscreen). A plain conversion loop gives the floor to compare.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/core/canvas.h"
#include "platform/core/platform_bitmap.h"
#include "platform/forms.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void StartWindowing() {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

void Pattern(TPlatformBitmap& b) {
  b.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int i = 0; i < kWidth * 3; ++i) row[i] = static_cast<uint8_t>(i * 7 + y);
  }
}

void BlitTo(benchmark::State& state, TPlatformPixelFormat target) {
  StartWindowing();
  TPlatformBitmap source, dest;
  Pattern(source);
  dest.SetPixelFormat(target);
  dest.SetSize(kWidth, kHeight);
  TCanvas* canvas = dest.Canvas();
  for (auto _ : state) {
    canvas->BitBlt(0, 0, kWidth, kHeight, &source, 0, 0);
    benchmark::DoNotOptimize(dest.ScanLine(kHeight / 2)[7]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_BlitTo24(benchmark::State& state) { BlitTo(state, pf24bit); }
void BM_BlitTo32(benchmark::State& state) { BlitTo(state, pf32bit); }

// The floor: a straight BGR to BGRX loop over the same rows.
void BM_PlainConversionLoop(benchmark::State& state) {
  TPlatformBitmap source, dest;
  Pattern(source);
  dest.SetPixelFormat(pf32bit);
  dest.SetSize(kWidth, kHeight);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint32_t* d = reinterpret_cast<uint32_t*>(dest.ScanLine(y));
      for (int x = 0; x < kWidth; ++x, s += 3) d[x] = 0xFF000000u | s[0] | (s[1] << 8) | (s[2] << 16);
    }
    benchmark::DoNotOptimize(dest.ScanLine(kHeight / 2)[7]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

class BlittingControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  TPlatformBitmap buffer;

 protected:
  void Paint() override { Canvas()->BitBlt(0, 0, ClientWidth(), ClientHeight(), &buffer, 0, 0); }
};

// A whole paint: invalidate, paint event, copy into the window's backing store.
void BM_PaintEventBlit(benchmark::State& state) {
  StartWindowing();
  TForm form;
  form.SetBounds(0, 0, kWidth, kHeight);
  auto* control = new BlittingControl(&form);
  control->SetAlign(alClient);
  Pattern(control->buffer);
  form.Show();
  Application->ProcessMessages();
  for (auto _ : state) {
    control->Invalidate();
    control->Repaint();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

BENCHMARK(BM_BlitTo24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlitTo32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainConversionLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintEventBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
