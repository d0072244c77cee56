// Drags over a view of 1920 x 1080 and of 3840 x 2160 device pixels: a fitted 6000 x 4000
// background with two selected 1500 x 1000 layers. Each step is the move handling plus a full
// recomposition of the back buffer, as the paint after every move does. Mouse paths scale
// with the view, so both sizes make the same changes to the layers.
// - DragStep/WxH: 60 mouse steps around the centre of one layer, turning both (rotation
//   mode); beside it the two halves alone: DragMoveOnly/WxH (the move handling without
//   painting) and DragRecomposeOnly/WxH (a step's recomposition with nothing changed, the
//   floor a step cannot go under).
// - ResizeStep/WxH: 60 mouse steps of the bottom-right grip of one layer, out and back,
//   resizing both as a group (move and resize mode).
// - FullRepaint/WxH: the view in a shown window, composed and copied to the window; beside
//   it PlainCopy/WxH, a memcpy of a 24-bit buffer of that many pixels.
// Targets: 8 ms a step at 3840 x 2160 on two cores. Report the medians of the wall time; the
// CPU time is that of every thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/forms.h"
#include "raster/bitmap.h"
#include "view/quorvex_vect.h"

namespace {

constexpr int kSteps = 60;
constexpr double kPi = 3.14159265358979323846;

struct TSize2 {
  int32_t w, h;
  std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
  // Screen distances of the 1920 x 1080 scene, scaled to this view.
  int32_t Scaled(int32_t d) const { return d * w / 1920; }
};

class TBenchView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;
  using TQuorvexVect::TQuorvexVect;
  using TQuorvexVect::UpdateAfterDragStep;
};

void FillPhotoLike(TQVBitmap& b, int seed) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] =
            static_cast<uint8_t>((x * (k + 1) + y * (3 - k)) / 40 + ((x * 7 + y * 13 + seed) & 15));
  }
}

// Layer boxes as compositing leaves them, for the press's hit test.
void PlaceBoxes(TQuorvexView& v) {
  for (int32_t i = 0; i < v.LayersCount(); ++i) {
    TQVLayer* l = v.GetLayer(i);
    l->ClientAreaBox =
        Rect(l->ConvXBmp2Scr(0), l->ConvYBmp2Scr(0), l->ConvXBmp2Scr(l->Bitmap->Width()),
             l->ConvYBmp2Scr(l->Bitmap->Height()));
  }
}

void StartWindowing() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

// The layers of the scene, fitted; layer 1 current.
void FillScene(TBenchView* v, TQVMouseInteract mode) {
  v->QVBitmap()->Allocate(6000, 4000, qv24RGB);
  FillPhotoLike(*v->QVBitmap(), 0);
  const TPoint places[] = {Point(1500, 1200), Point(3200, 2200)};
  for (int i = 0; i < 2; ++i) {
    auto* b = new TQVBitmap(1500, 1000, qv24RGB);
    FillPhotoLike(*b, i + 1);
    const int32_t idx = v->LayersAdd(b, false);
    v->GetLayer(idx)->SetPosX(places[i].X);
    v->GetLayer(idx)->SetPosY(places[i].Y);
  }
  v->GetLayer(1)->SetSelectedFlag(true);
  v->GetLayer(2)->SetSelectedFlag(true);
  v->Fit(true);
  v->SetMouseInteract(mode);
  v->SetLayersCurrentEx(1, false, false);
  PlaceBoxes(*v);
}

// A view painted off screen, of the given size.
TBenchView* BuildScene(TSize2 size, TQVMouseInteract mode) {
  StartWindowing();
  auto* v = new TBenchView();
  v->SetOffScreenPaint(true);
  v->SetBounds(0, 0, size.w, size.h);
  FillScene(v, mode);
  return v;
}

// Scenes are built once per size and mode and kept for the program's life.
TBenchView& SceneView(TSize2 size, bool resizing) {
  struct TKept {
    TSize2 size;
    bool resizing;
    TBenchView* view;
  };
  static std::vector<TKept> kept;
  for (const TKept& k : kept)
    if (k.size.w == size.w && k.size.h == size.h && k.resizing == resizing) return *k.view;
  const TQVMouseInteract mode = resizing ? TQVMouseInteract{miMoveLayers, miResizeLayers} : TQVMouseInteract{miRotateLayers};
  kept.push_back({size, resizing, BuildScene(size, mode)});
  return *kept.back().view;
}

// Point k of a circle of radius 300 screen pixels (of the 1920 x 1080 view) around the
// layer's centre.
TPoint PathPoint(TQuorvexView& v, TSize2 size, int k) {
  TQVLayer* l = v.GetLayer(1);
  const int32_t cx = l->ConvXBmp2Scr(l->Bitmap->Width() / 2),
                cy = l->ConvYBmp2Scr(l->Bitmap->Height() / 2);
  const double a = 2 * kPi * k / kSteps;
  const double radius = size.Scaled(300);
  return Point(cx + static_cast<int32_t>(std::lround(radius * std::cos(a))),
               cy - static_cast<int32_t>(std::lround(radius * std::sin(a))));
}

void Drag(benchmark::State& state, TSize2 size, bool paint, bool move) {
  TBenchView& v = SceneView(size, false);
  const TRect client = Rect(0, 0, size.w, size.h);
  v.PaintRect(client);
  int k = 0;
  for (auto _ : state) {
    if (k % kSteps == 0) {
      // A new drag: release the last one and press on the circle again.
      state.PauseTiming();
      const TPoint p = PathPoint(v, size, 0);
      v.MouseUp(mbLeft, {}, p.X, p.Y);
      v.SetLayersCurrentEx(1, false, false);
      v.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
      state.ResumeTiming();
    }
    const TPoint p = PathPoint(v, size, k % kSteps + 1);
    if (move) v.MouseMove({ssLeft}, p.X, p.Y);
    if (paint) {
      // With nothing moved the back buffer is made stale as a step's update would.
      if (!move) v.UpdateAfterDragStep();
      v.PaintRect(client);
    }
    benchmark::DoNotOptimize(v.GetLayer(1)->Rotate());
    ++k;
  }
  const TPoint p = PathPoint(v, size, 0);
  v.MouseUp(mbLeft, {}, p.X, p.Y);
}

// The resize drag: the bottom-right grip of layer 1 pulled 4 x 2 screen pixels (of the
// 1920 x 1080 view) a step for half the path and back for the other half, so that every
// drag starts from the same size.
void ResizeStep(benchmark::State& state, TSize2 size) {
  TBenchView& v = SceneView(size, true);
  const TRect client = Rect(0, 0, size.w, size.h);
  v.PaintRect(client);
  TQVGripCoords coords;
  v.CalcLayerGripCoords(1, coords);
  const TRect& g = coords[qvBottomRight - 1];
  const TPoint grip = Point((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2);
  int k = 0;
  for (auto _ : state) {
    if (k % kSteps == 0) {
      state.PauseTiming();
      v.MouseUp(mbLeft, {}, grip.X, grip.Y);
      v.SetLayersCurrentEx(1, false, false);
      v.MouseDown(mbLeft, {ssLeft}, grip.X, grip.Y);
      if (v.DragState().ResizingGrip != qvBottomRight)
        state.SkipWithError("the press found no grip");
      state.ResumeTiming();
    }
    const int t = k % kSteps + 1;
    const int d = t <= kSteps / 2 ? t : kSteps - t;
    v.MouseMove({ssLeft}, grip.X + size.Scaled(4 * d), grip.Y + size.Scaled(2 * d));
    v.PaintRect(client);
    benchmark::DoNotOptimize(v.GetLayer(1)->ResizedWidth());
    ++k;
  }
  v.MouseUp(mbLeft, {}, grip.X, grip.Y);
}

// The scene in a shown window: every repaint composes the back buffer and copies it to the
// window.
void FullRepaint(benchmark::State& state, TSize2 size) {
  StartWindowing();
  TForm form;
  form.SetBounds(0, 0, size.w, size.h);
  auto* v = new TBenchView(&form);
  v->BeginLoading();
  v->SetBounds(0, 0, size.w, size.h);
  v->SetBorderStyle(bsNone);
  v->Loaded();
  form.Show();
  FillScene(v, {miRotateLayers});
  Application->ProcessMessages();
  if (v->ClientWidth() != size.w || v->ClientHeight() != size.h) state.SkipWithError("the window is not of its size");
  for (auto _ : state) {
    v->Update();
    v->Repaint();
  }
}

void PlainCopy(benchmark::State& state, TSize2 size) {
  const size_t bytes = static_cast<size_t>(size.w) * size.h * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

template <class F>
void Register(const std::string& name, TSize2 size, F f) {
  benchmark::RegisterBenchmark((name + "/" + size.Name()).c_str(), [=](benchmark::State& s) { f(s, size); })
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->Iterations(kSteps)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

const bool kRegistered = [] {
  for (TSize2 size : {TSize2{1920, 1080}, TSize2{3840, 2160}}) {
    Register("DragStep", size, [](benchmark::State& s, TSize2 z) { Drag(s, z, true, true); });
    Register("DragMoveOnly", size, [](benchmark::State& s, TSize2 z) { Drag(s, z, false, true); });
    Register("DragRecomposeOnly", size, [](benchmark::State& s, TSize2 z) { Drag(s, z, true, false); });
    Register("ResizeStep", size, ResizeStep);
    Register("FullRepaint", size, FullRepaint);
    Register("PlainCopy", size, PlainCopy);
  }
  return true;
}();

}  // namespace
