// The custom control as the view uses it: client area, scroll bars, paint, input, timers,
// posted messages and capture, all on the window's thread.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/core/platform_bitmap.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {

// A control that records what reaches it.
class Probe : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<std::string> log;
  std::vector<TRect> paintClips;
  int resizes = 0, captureLosses = 0;
  TShiftState lastShift;
  int16_t lastDelta = 0, shiftKeyStateDuringMove = 0;
  int32_t lastX = -1, lastY = -1;
  std::thread::id timerThread, messageThread;
  intptr_t messageW = 0, messageL = 0;
  bool throwOnDown = false;
  bool captureDuringMove = false;
  TPlatformBitmap backBuffer;

 protected:
  void Paint() override {
    paintClips.push_back(PaintClipRect());
    Canvas()->Brush.Color = clRed;
    Canvas()->FillRect(ClientRect());
    if (!backBuffer.Empty()) Canvas()->BitBlt(0, 0, backBuffer.Width(), backBuffer.Height(), &backBuffer, 0, 0);
  }
  void Resize() override { ++resizes; }
  void MouseDown(TMouseButton, TShiftState shift, int32_t x, int32_t y) override {
    log.push_back("down");
    lastShift = shift, lastX = x, lastY = y;
    if (throwOnDown) throw EQVException("drag failed");
  }
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
    log.push_back("move");
    lastShift = shift, lastX = x, lastY = y;
    shiftKeyStateDuringMove = GetKeyState(VK_SHIFT);
    captureDuringMove = MouseCapture();
  }
  void MouseUp(TMouseButton, TShiftState, int32_t x, int32_t y) override {
    log.push_back("up");
    lastX = x, lastY = y;
  }
  bool MouseWheel(TShiftState, int16_t delta, int32_t, int32_t) override {
    lastDelta = delta;
    return true;
  }
  void TimerEvent(int32_t id) override {
    log.push_back("timer" + std::to_string(id));
    timerThread = std::this_thread::get_id();
  }
  void HandleMessage(uint32_t msg, intptr_t w, intptr_t l) override {
    log.push_back("msg" + std::to_string(msg));
    messageThread = std::this_thread::get_id();
    messageW = w, messageL = l;
  }
  void CaptureChanged() override { ++captureLosses; }
};

QWidget* ClientOf(TCustomControl* c) { return TControlHandle::Of(c)->Container(); }

struct CustomControlTest : ::testing::Test {
  void SetUp() override {
    form = new TForm();
    form->SetBounds(0, 0, 300, 200);
    probe = new Probe(form);
    probe->SetBounds(10, 10, 200, 150);
    form->Show();
    QApplication::processEvents();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  Probe* probe = nullptr;
};

// The probe is 200 by 150. Each real change of scroll bar or border should shrink the client and
// call Resize exactly once; repeating a setting that is already in force must not call it again.
TEST_F(CustomControlTest, ScrollBarsAndBorderShrinkTheClientAndSendTheSizeMessage) {
  EXPECT_EQ(probe->ClientWidth(), 200);
  const int before = probe->resizes;
  probe->ShowScrollBar(sbVertical, true);
  EXPECT_EQ(probe->ClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(probe->resizes, before + 1);
  probe->ShowScrollBar(sbVertical, true);  // no change, no message
  EXPECT_EQ(probe->resizes, before + 1);
  probe->ShowScrollBar(sbHorizontal, true);
  EXPECT_EQ(probe->ClientHeight(), 150 - GetSystemMetrics(SM_CYHSCROLL));
  probe->SetBorder(true, true);
  // With both borders switched on, the expected width loses the vertical bar plus one edge width
  // on each side. The Qt container widget that receives paint and input must report that same
  // width.
  EXPECT_EQ(probe->ClientWidth(), 200 - 17 - 2 * GetSystemMetrics(SM_CXEDGE));
  EXPECT_EQ(ClientOf(probe)->width(), probe->ClientWidth());
  probe->SetBorder(true, false);
  // Here the expected height loses the horizontal bar and one border width on each side, so the
  // second argument chooses between edge and border widths.
  EXPECT_EQ(probe->ClientHeight(), 150 - 17 - 2 * GetSystemMetrics(SM_CYBORDER));
  EXPECT_TRUE(probe->ScrollBarVisible(sbHorizontal));
}

TEST_F(CustomControlTest, ScrollPositionIsClampedToRangeMinusPage) {
  // The upper limit is max - page + 1 (65535 - 1000 + 1 = 64536, 20 - 5 + 1 = 16). A page of 0
  // lets the position reach max itself, a page wider than the range pins it to min, and a negative
  // position goes to min.
  struct Case { int32_t min, max, page, pos, expected; } cases[] = {
      {0, 65535, 1000, 70000, 64536}, {0, 65535, 1000, -5, 0}, {0, 99, 0, 99, 99},
      {0, 99, 200, 50, 0}, {10, 20, 5, 30, 16}};
  for (const Case& k : cases) {
    probe->SetScrollInfo(sbHorizontal, k.min, k.max, k.page, k.pos);
    EXPECT_EQ(probe->ScrollPos(sbHorizontal), k.expected) << k.max << " " << k.page << " " << k.pos;
  }
}

TEST_F(CustomControlTest, PaintRunsPerPaintEventWithItsClipRectangle) {
  // Flushes the paint that showing the form left pending, so that after the clear only the
  // invalidated rectangle's paint is recorded.
  probe->Repaint();
  probe->paintClips.clear();
  probe->InvalidateRect(Rect(5, 6, 25, 30));
  probe->Repaint();
  ASSERT_EQ(probe->paintClips.size(), 1u);
  EXPECT_EQ(probe->paintClips.back(), Rect(5, 6, 25, 30));
  // Pixel (10, 10) lies inside the invalidated rectangle, so Paint's red fill must have reached
  // the window.
  const QImage shot = ClientOf(probe)->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(255, 0, 0));
  // A 24-bit back buffer reaches the window pixel for pixel.
  probe->backBuffer.SetSize(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = probe->backBuffer.ScanLine(y) + 3 * x;
      // Byte 0 holds x, byte 1 holds y and byte 2 holds x * 3 + y, which stays under 256 (63 * 3 +
      // 31 = 220), so each pixel of the buffer can be told apart.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x * 3 + y);
    }
  probe->Invalidate();
  probe->Repaint();
  const QImage window = ClientOf(probe)->grab().toImage();
  for (const QPoint at : {QPoint(0, 0), QPoint(63, 31), QPoint(17, 9)}) {
    // The expected colour reverses the byte order: (17, 9) stores 17, 9, 60 and must appear as red
    // 60, green 9, blue 17.
    EXPECT_EQ(window.pixelColor(at), QColor(at.x() * 3 + at.y(), at.y(), at.x())) << at.x() << "," << at.y();
  }
  // Column 64 is just past the 64-wide buffer, so the red fill painted under it shows there.
  EXPECT_EQ(window.pixelColor(64, 5), QColor(255, 0, 0));
  // Outside a paint event the clip is the whole client area.
  EXPECT_EQ(probe->PaintClipRect(), probe->ClientRect());
}

TEST_F(CustomControlTest, MouseReachesTheControlWithShiftStateCaptureAndWheelDelta) {
  QWidget* client = ClientOf(probe);
  QTest::mousePress(client, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
  EXPECT_TRUE(probe->lastShift.Contains(ssShift));
  EXPECT_TRUE(probe->lastShift.Contains(ssLeft));
  EXPECT_EQ(probe->lastX, 20);
  EXPECT_EQ(probe->lastY, 30);
  QTest::mouseMove(client, QPoint(25, 35));
  // x = 250 lies beyond the 200-wide client. The move still reaches the control because the left
  // button has been held since the press.
  QMouseEvent move(QEvent::MouseMove, QPointF(250, 40), client->mapToGlobal(QPointF(250, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(client, &move);
  // Held from press to release, also outside the client, with Shift as of that event.
  EXPECT_TRUE(probe->captureDuringMove);
  EXPECT_EQ(probe->lastX, 250);
  // GetKeyState must be negative while Shift is down, and it has to reflect the modifiers of the
  // event being handled.
  EXPECT_LT(probe->shiftKeyStateDuringMove, 0);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, QPoint(26, 36));
  EXPECT_FALSE(probe->MouseCapture());
  EXPECT_EQ(probe->log.back(), "up");

  for (int delta : {120, -240, 40000}) {
    QWheelEvent wheel(QPointF(5, 5), client->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(client, &wheel);
    // Wheel deltas travel as int16_t: 120 and -240 arrive unchanged, while 40000 is cut to 32767.
    EXPECT_EQ(probe->lastDelta, delta > 32767 ? 32767 : delta);
  }
}

TEST_F(CustomControlTest, TimersAndPostedMessagesArriveOnTheWindowThread) {
  probe->SetTimer(7, 10);
  // Waits up to two seconds while the event loop runs, which is what delivers the 10 ms timer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->log.empty() && probe->log.back() == "timer7"; }, 2000));
  EXPECT_EQ(probe->timerThread, std::this_thread::get_id());
  probe->KillTimer(7);
  // Drains any tick queued before KillTimer, so that the 40 ms wait (four periods) sees only ticks
  // that arrived after the kill.
  QApplication::processEvents();
  probe->log.clear();
  QTest::qWait(40);
  EXPECT_TRUE(probe->log.empty());

  // The message is posted from a different thread. The handler must still run later on the test
  // thread, which owns the window, and w and l must keep their values, including the negative one.
  std::thread worker([&] { probe->PostMessage(8024, 5, -9); });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->log.empty(); }, 2000));
  EXPECT_EQ(probe->log.back(), "msg8024");
  EXPECT_EQ(probe->messageThread, std::this_thread::get_id());
  EXPECT_EQ(probe->messageW, 5);
  EXPECT_EQ(probe->messageL, -9);
}

TEST_F(CustomControlTest, ExceptionInAHandlerCancelsCaptureAndIsShownOnce) {
  std::vector<std::string> shown;
  // Replaces the message box with a recorder so that the error shows up as text instead of a modal
  // box blocking the test. The previous function is put back at the end.
  const TMessageBoxFunction previous = SetMessageBoxFunction(
      [&](const std::string& text, const std::string&, uint32_t) {
        shown.push_back(text);
        return IDOK;
      });
  probe->throwOnDown = true;
  QWidget* client = ClientOf(probe);
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
  // The exception's text is shown once, with a full stop appended.
  EXPECT_EQ(shown, std::vector<std::string>{"drag failed."});
  EXPECT_FALSE(probe->MouseCapture());
  EXPECT_EQ(probe->captureLosses, 1);
  // A release outside the client after the capture was cancelled does not reach it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(400, 40), client->mapToGlobal(QPointF(400, 40)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(client, &release);
  // The last log entry is still "down": the cancelled capture kept the outside release away from
  // MouseUp.
  EXPECT_EQ(probe->log.back(), "down");
  SetMessageBoxFunction(previous);
}

TEST_F(CustomControlTest, RegisteredCursorsReplaceTheArrow) {
  TCursorImage image;
  // An image with no size is refused, and the id stays free for the next call.
  EXPECT_FALSE(RegisterCursor(1790, image));
  image.Width = image.Height = 2;
  // Four 32-bit pixels fill the 2 by 2 image. The hot spot comes out as (1, 0), so the vertical
  // hot spot is left at its default.
  image.Pixels = {0xFF000000, 0xFFFFFFFF, 0, 0xFF000000};
  image.HotX = 1;
  EXPECT_TRUE(RegisterCursor(1790, image));
  EXPECT_TRUE(IsCursorRegistered(1790));
  probe->SetControlCursor(1790);
  EXPECT_EQ(ClientOf(probe)->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(ClientOf(probe)->cursor().hotSpot(), QPoint(1, 0));
  // A built-in cursor constant maps onto the matching Qt shape and replaces the bitmap cursor.
  probe->SetControlCursor(crSizeAll);
  EXPECT_EQ(ClientOf(probe)->cursor().shape(), Qt::SizeAllCursor);
}

TEST(Controls, AlignedChildrenFollowTheirParent) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* left = new TPanel(&form);
  left->SetBounds(0, 0, 100, 10);
  left->SetAlign(alLeft);
  auto* top = new TPanel(&form);
  top->SetBounds(0, 0, 10, 20);
  top->SetAlign(alTop);
  auto* rest = new Probe(&form);
  rest->SetAlign(alClient);
  // The top panel is laid out before the left one even though it was created second: it spans the
  // full 400 width, the left panel starts below it at y = 20, and the client-aligned probe takes
  // what remains.
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 20));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 20, 100, 300));
  EXPECT_EQ(rest->BoundsRect(), Rect(100, 20, 400, 300));
  const int resizes = rest->resizes;
  form.SetBounds(0, 0, 500, 350);
  EXPECT_EQ(left->BoundsRect(), Rect(0, 20, 100, 350));
  EXPECT_EQ(rest->BoundsRect(), Rect(100, 20, 500, 350));
  // Growing the form stretches the left panel and the probe, and the probe gets one Resize for the
  // change.
  EXPECT_EQ(rest->resizes, resizes + 1);
  // Children go with their parent.
  EXPECT_EQ(form.Controls().size(), 3u);
  // Deleting a child takes it out of its parent's Controls list.
  delete top;
  EXPECT_EQ(form.Controls().size(), 2u);
}

TEST(Controls, FontReachesChildrenThatFollowTheirParent) {
  TForm form;
  auto* follower = new TPanel(&form);
  auto* own = new TPanel(&form);
  TFont big;
  big.Height = -20;
  // Giving a panel its own font stops it from following its parent, so the form's later font
  // change passes it by.
  own->SetFont(big);
  TFont arial;
  arial.Name = "Arial";
  form.SetFont(arial);
  EXPECT_EQ(follower->Font.Name, "Arial");
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_EQ(own->Font.Height, -20);
  // The panel keeps the name it had before the form's change and also keeps its own height.
  EXPECT_EQ(own->Font.Name, "Tahoma");
}

}  // namespace
