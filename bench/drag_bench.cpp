// Drags over the window-sized view: a fitted 6000 x 4000 background with two selected
// 1500 x 1000 layers in a 1920 x 1080 view. Each step is the move handling plus a full
// recomposition of the back buffer, as the paint after every move does.
// - drag/step: 60 mouse steps around the centre of one layer, turning both (rotation mode);
//   beside it the two halves alone: drag/move_only (the move handling without painting) and
//   drag/recompose_only (a recomposition with nothing changed, the floor a step cannot go
//   under). 10 ms target.
// - drag/resize_step: 60 mouse steps of the bottom-right grip of one layer, out and back,
//   resizing both as a group (move and resize mode). 8 ms target.
// Report the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/application.h"
#include "raster/bitmap.h"
#include "view/quorvex_vect.h"

namespace {

constexpr int kSteps = 60;
constexpr double kPi = 3.14159265358979323846;

class TBenchView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;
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

// The scene, in the given mouse interaction mode, layer 1 current.
TBenchView* BuildScene(TQVMouseInteract mode) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  auto* v = new TBenchView();
  v->SetOffScreenPaint(true);
  v->SetBounds(0, 0, 1920, 1080);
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
  return v;
}

TBenchView& View() {
  static TBenchView* view = BuildScene({miRotateLayers});
  return *view;
}

TBenchView& ResizeView() {
  static TBenchView* view = BuildScene({miMoveLayers, miResizeLayers});
  return *view;
}

// Point k of a circle of radius 300 screen pixels around the layer's centre.
TPoint PathPoint(TQuorvexView& v, int k) {
  TQVLayer* l = v.GetLayer(1);
  const int32_t cx = l->ConvXBmp2Scr(l->Bitmap->Width() / 2),
                cy = l->ConvYBmp2Scr(l->Bitmap->Height() / 2);
  const double a = 2 * kPi * k / kSteps;
  return Point(cx + static_cast<int32_t>(std::lround(300 * std::cos(a))),
               cy - static_cast<int32_t>(std::lround(300 * std::sin(a))));
}

void Drag(benchmark::State& state, bool paint, bool move) {
  TBenchView& v = View();
  const TRect client = Rect(0, 0, 1920, 1080);
  v.PaintRect(client);
  int k = 0;
  for (auto _ : state) {
    if (k % kSteps == 0) {
      // A new drag: release the last one and press on the circle again.
      state.PauseTiming();
      const TPoint p = PathPoint(v, 0);
      v.MouseUp(mbLeft, {}, p.X, p.Y);
      v.SetLayersCurrentEx(1, false, false);
      v.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
      state.ResumeTiming();
    }
    const TPoint p = PathPoint(v, k % kSteps + 1);
    if (move) v.MouseMove({ssLeft}, p.X, p.Y);
    if (paint) {
      // With nothing moved the back buffer is made stale as an update would.
      if (!move) v.Update();
      v.PaintRect(client);
    }
    benchmark::DoNotOptimize(v.GetLayer(1)->Rotate());
    ++k;
  }
  const TPoint p = PathPoint(v, 0);
  v.MouseUp(mbLeft, {}, p.X, p.Y);
}

void DragStep(benchmark::State& state) {
  Drag(state, true, true);
}
void DragMoveOnly(benchmark::State& state) {
  Drag(state, false, true);
}
void DragRecomposeOnly(benchmark::State& state) {
  Drag(state, true, false);
}

// The resize drag: the bottom-right grip of layer 1 pulled 4 x 2 screen pixels a step for
// half the path and back for the other half, so every drag starts from the same size.
void ResizeStep(benchmark::State& state) {
  TBenchView& v = ResizeView();
  const TRect client = Rect(0, 0, 1920, 1080);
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
    v.MouseMove({ssLeft}, grip.X + 4 * d, grip.Y + 2 * d);
    v.PaintRect(client);
    benchmark::DoNotOptimize(v.GetLayer(1)->ResizedWidth());
    ++k;
  }
  v.MouseUp(mbLeft, {}, grip.X, grip.Y);
}

}  // namespace

BENCHMARK(DragStep)
    ->Name("drag/step")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DragMoveOnly)
    ->Name("drag/move_only")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DragRecomposeOnly)
    ->Name("drag/recompose_only")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ResizeStep)
    ->Name("drag/resize_step")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
