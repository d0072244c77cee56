// The default exception handler and its error box.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {

struct Box {
  std::string text, caption;
  uint32_t flags;
};

// For its lifetime, every message box is recorded and answered IDOK instead of being shown. The
// destructor puts the previous function back, also when an ASSERT leaves the test early.
struct BoxRecorder {
  std::vector<Box> boxes;
  TMessageBoxFunction previous;
  BoxRecorder() {
    previous = SetMessageBoxFunction([this](const std::string& t, const std::string& c, uint32_t f) {
      boxes.push_back({t, c, f});
      return IDOK;
    });
  }
  ~BoxRecorder() { SetMessageBoxFunction(previous); }
};

TEST(DefaultExceptionHandler, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
  // A full stop is added after '/', '7' and the last byte of the UTF-8 degree sign, all of which
  // sort after '.', but not after '.', '!', ')' or ',', which do not; an empty message stays
  // empty.
  struct Case { const char* message; const char* shown; } cases[] = {
      {"Cannot open file \"/tmp/a.lyr\". No such file or directory",
       "Cannot open file \"/tmp/a.lyr\". No such file or directory."},
      {"ends with a stop.", "ends with a stop."},
      {"ends with a bang!", "ends with a bang!"},
      {"ends with a bracket)", "ends with a bracket)"},
      {"ends with a comma,", "ends with a comma,"},
      {"ends with a slash/", "ends with a slash/."},
      {"ends with 7", "ends with 7."},
      {"0000\xC2\xB0", "0000\xC2\xB0."},
      {"", ""},
  };
  BoxRecorder recorder;
  for (const Case& k : cases) Application->ShowException(k.message);
  ASSERT_EQ(recorder.boxes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(recorder.boxes[i].text, cases[i].shown);
    // The caption is the program file's name without extension; error icon, OK.
    EXPECT_EQ(recorder.boxes[i].caption, "platform_tests");
    EXPECT_EQ(recorder.boxes[i].flags, MB_OK | MB_ICONERROR);
  }
}

// The first click throws a file error and the second bad_alloc. The third click is only counted if
// event handling went on after both exceptions.
TEST(DefaultExceptionHandler, AClickHandlerThatThrowsIsReportedAndTheLoopGoesOn) {
  BoxRecorder recorder;
  TForm form;
  auto* button = new TButton(&form);
  int clicks = 0;
  button->OnClick = [&](TObject*) {
    if (++clicks == 1) throw EFOpenError("Cannot open file \"/x/.lyr\". No such file or directory");
    if (clicks == 2) throw std::bad_alloc();
  };
  form.Show();
  // Clicking the underlying Qt widget makes the handler run from Qt's event dispatch, where the
  // default handler has to catch what it throws.
  auto* widget = static_cast<QPushButton*>(TControlHandle::Of(button)->widget);
  QTest::mouseClick(widget, Qt::LeftButton);
  QTest::mouseClick(widget, Qt::LeftButton);
  QTest::mouseClick(widget, Qt::LeftButton);
  EXPECT_EQ(clicks, 3);
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].text, "Cannot open file \"/x/.lyr\". No such file or directory.");
  EXPECT_EQ(recorder.boxes[1].text, "Out of memory.");
}

TEST(DefaultExceptionHandler, OnExceptionReplacesTheBox) {
  BoxRecorder recorder;
  std::string seen;
  Application->OnException = [&](TObject*, const std::string& message) { seen = message; };
  CallGuarded([] { throw EQVException("custom"); });
  // Cleared so that later tests see the default box again.
  Application->OnException = nullptr;
  EXPECT_EQ(seen, "custom");
  EXPECT_TRUE(recorder.boxes.empty());
}

// The panel is built by the member initialiser before the constructor body runs. OnCreate sees it,
// and also sees Form pointing at this object, only if CreateForm sets the reference before
// OnCreate runs.
struct Described : TForm {
  TPanel* panel = new TPanel(this);
  bool panelSeenInOnCreate = false;
  Described() {
    OnCreate = [this](TObject*) { panelSeenInOnCreate = panel != nullptr && Form == this; };
  }
  static inline Described* Form = nullptr;
};

TEST(ApplicationForms, CreateFormRunsOnCreateAfterTheDescriptionAndOwnsTheForm) {
  // With no main form yet, the first created form becomes the main form.
  ASSERT_EQ(Application->MainForm(), nullptr);
  Application->CreateForm(Described::Form);
  EXPECT_TRUE(Described::Form->panelSeenInOnCreate);
  EXPECT_EQ(Application->MainForm(), Described::Form);
  // Deleting the form removes it from the application's list and clears MainForm.
  delete Described::Form;
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_TRUE(Application->Forms().empty());
}

}  // namespace
