// A view in an offscreen window of the main window's size, with the helpers the painting
// tests share: solid and patterned layers, the back buffer's pixels after pending paints,
// and the platform notifications that tests drive by hand (the timers).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/core/colors.h"
#include "platform/core/platform_bitmap.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace qvpaint {

class TPaintTestView : public TQuorvexVect {
 public:
  using TQuorvexVect::TQuorvexVect;
  using TQuorvexVect::TimerEvent;
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;
};

// Every pixel byte of the view's back buffer after the pending paints, row after row (empty
// without a back buffer).
inline std::vector<uint8_t> BackBufferBytes(TQuorvexView& view) {
  Application->ProcessMessages();
  std::vector<uint8_t> bytes;
  TQVBitmap* buffer = view.BackBufferBitmap();
  if (buffer == nullptr) return bytes;
  for (int32_t y = 0; y < buffer->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(buffer->Scanline(y));
    bytes.insert(bytes.end(), row, row + 3 * buffer->Width());
  }
  return bytes;
}

inline TRGBA Opaque(const TRGB& c) {
  return TRGBA{c.b, c.g, c.r, 255};
}

// Colours equal within `tolerance` per channel: the renderer blends a pixel with alpha 255 as
// 255/256 of the way, so opaque pixels drawn through an alpha channel can end one level short.
inline ::testing::AssertionResult Near(const TRGB& actual, const TRGB& expected, int tolerance = 1) {
  const bool close = std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
                     std::abs(actual.b - expected.b) <= tolerance;
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                       << ") is not within " << tolerance << " of (" << int(expected.r) << ", "
                                       << int(expected.g) << ", " << int(expected.b) << ") [R, G, B]";
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 400, 300);
    view = new TPaintTestView(form.get());
    view->BeginLoading();
    view->SetBounds(0, 0, 400, 300);
    view->SetBackground(clBlack);
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    view->Loaded();
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override { form.reset(); }

  // Layer 0 becomes a w x h image of one colour.
  void SetImage(int32_t w, int32_t h, const TRGB& colour) {
    TQVBitmap* b = view->GetLayer(0)->Bitmap;
    ASSERT_TRUE(b->Allocate(w, h, qv24RGB));
    b->Fill(Opaque(colour));
    b->RemoveAlphaChannel();
    view->Update();
  }
  // A new layer of one colour at (x, y); returns its index.
  int32_t AddLayer(int32_t w, int32_t h, const TRGB& colour, int32_t x, int32_t y) {
    const int32_t idx = view->LayersAdd(w, h, qv24RGB, x, y);
    view->GetLayer(idx)->Bitmap->Fill(Opaque(colour));
    view->Update();
    return idx;
  }
  // The back buffer after every pending paint.
  TRGB At(int32_t x, int32_t y) {
    Application->ProcessMessages();
    TQVBitmap* buffer = view->BackBufferBitmap();
    EXPECT_NE(buffer, nullptr);
    if (!buffer || x < 0 || y < 0 || x >= buffer->Width() || y >= buffer->Height()) return TRGB{1, 2, 3};
    return static_cast<const TRGB*>(buffer->Scanline(y))[x];
  }
  void Flush() { Application->ProcessMessages(); }

  std::unique_ptr<TForm> form;
  TPaintTestView* view = nullptr;
};

}  // namespace qvpaint
