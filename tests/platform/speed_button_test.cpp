// Speed buttons: Down already changed when OnClick runs; a group of buttons is exclusive.
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>

#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {

struct Pair {
  TForm form;
  TSpeedButton* a = new TSpeedButton(&form);
  TSpeedButton* b = new TSpeedButton(&form);
  std::string log;  // handler runs with the Down state each saw: "A1" = A's handler, A down
  explicit Pair(bool allowAllUp, int32_t group = -1) {
    for (TSpeedButton* s : {a, b}) {
      s->SetGroupIndex(group);
      s->SetAllowAllUp(allowAllUp);
      s->SetBounds(0, s == a ? 0 : 50, 100, 40);
      s->OnClick = [this, s](TObject* sender) {
        EXPECT_EQ(sender, s);
        log += s == a ? 'A' : 'B';
        log += s->Down() ? '1' : '0';
      };
    }
  }
  std::string State() const { return std::string(a->Down() ? "A" : "-") + (b->Down() ? "B" : "-"); }
};

TEST(SpeedButton, ExclusiveTogglesWithAllUpFollowTheTable) {
  struct Step { char click; const char* state; const char* handlers; } steps[] = {
      {'A', "A-", "A1"},  // none -> A
      {'B', "-B", "B1"},  // A -> B: A raised without its handler
      {'A', "A-", "A1"},  // B -> A
      {'A', "--", "A0"},  // clicking the down one raises it and runs its handler
      {'B', "-B", "B1"},
      {'B', "--", "B0"},
  };
  Pair pair(true);
  for (const Step& step : steps) {
    pair.log.clear();
    (step.click == 'A' ? pair.a : pair.b)->Click();
    EXPECT_EQ(pair.State(), step.state) << step.click;
    EXPECT_EQ(pair.log, step.handlers) << step.click;
  }
}

TEST(SpeedButton, RealMouseClicksTakeTheSamePathAndShowTheState) {
  Pair pair(true);
  pair.form.Show();
  auto* widgetA = static_cast<QToolButton*>(TControlHandle::Of(pair.a)->widget);
  auto* widgetB = static_cast<QToolButton*>(TControlHandle::Of(pair.b)->widget);
  QTest::mouseClick(widgetA, Qt::LeftButton);
  EXPECT_EQ(pair.State(), "A-");
  EXPECT_TRUE(widgetA->isChecked());
  QTest::mouseClick(widgetB, Qt::LeftButton);
  EXPECT_EQ(pair.log, "A1B1");
  EXPECT_FALSE(widgetA->isChecked());
  EXPECT_TRUE(widgetB->isChecked());
  QTest::mouseClick(widgetB, Qt::LeftButton);
  EXPECT_FALSE(widgetB->isChecked());
  EXPECT_EQ(pair.State(), "--");
}

TEST(SpeedButton, WithoutAllUpTheDownButtonStaysDownButStillRunsItsHandler) {
  Pair pair(false);
  pair.a->Click();
  pair.a->Click();
  EXPECT_EQ(pair.State(), "A-");
  EXPECT_EQ(pair.log, "A1A1");
  // Nor can it be raised by assignment; pressing its neighbour raises it.
  pair.a->SetDown(false);
  EXPECT_EQ(pair.State(), "A-");
  pair.b->SetDown(true);
  EXPECT_EQ(pair.State(), "-B");
}

TEST(SpeedButton, GroupZeroNeverStaysDownAndGroupsDoNotMix) {
  Pair plain(true, 0);
  plain.a->Click();
  EXPECT_EQ(plain.State(), "--");
  EXPECT_EQ(plain.log, "A0");
  Pair pair(true);
  pair.b->SetGroupIndex(2);
  pair.a->Click();
  pair.b->Click();
  EXPECT_EQ(pair.State(), "AB");
}

}  // namespace
