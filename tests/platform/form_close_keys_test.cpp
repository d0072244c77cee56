// What a form offers its owner beyond its controls: the question before it closes, keys bound
// to handlers whichever control has the focus, the Save / Don't Save / Cancel box, and the
// file dialog asking for a name to save under.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {

// Visibility is read straight from the Qt widget, independently of any state the form keeps
// itself.
bool Shown(TForm& form) { return TControlHandle::Of(&form)->widget->isVisible(); }

TEST(FormCloseQuery, TheAnswerDecidesWhetherTheFormCloses) {
  TForm form;
  form.Show();
  int asked = 0, closed = 0;
  bool answer = false;
  form.OnClose = [&](TObject*) { ++closed; };
  form.OnCloseQuery = [&](TObject* sender, bool& canClose) {
    EXPECT_EQ(sender, &form);
    EXPECT_TRUE(canClose) << "asked with yes as the default";
    ++asked;
    canClose = answer;
  };
  // With the answer false, the window stays up and OnClose never runs.
  form.Close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Shown(form));
  EXPECT_EQ(closed, 0);

  // A question that fails keeps the window (and its error is shown).
  std::vector<std::string> boxes;
  const TMessageBoxFunction previous =
      SetMessageBoxFunction([&](const std::string& t, const std::string&, uint32_t) {
        boxes.push_back(t);
        return IDOK;
      });
  // A handler that throws is treated as a refusal to close. The exception's text goes through the
  // message box function with a full stop appended.
  form.OnCloseQuery = [](TObject*, bool&) { throw std::runtime_error("cannot ask"); };
  form.Close();
  SetMessageBoxFunction(previous);
  EXPECT_TRUE(Shown(form));
  EXPECT_EQ(boxes, std::vector<std::string>{"cannot ask."});

  answer = true;
  form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = answer; };
  // Once the answer is yes, the form hides and OnClose runs once.
  form.Close();
  EXPECT_FALSE(Shown(form));
  EXPECT_EQ(closed, 1);
}

TEST(FormShortCuts, KeysReachTheirHandlersWhereverTheFocusIs) {
  TForm form;
  auto* button = new TButton(&form);
  button->SetBounds(10, 10, 80, 25);
  std::string ran;
  form.AddShortCut(ShortCut('S', {ssCtrl}), [&](TObject* sender) {
    EXPECT_EQ(sender, &form);
    ran += "s";
  });
  form.AddShortCut(ShortCut('S', {ssCtrl, ssShift}), [&](TObject*) { ran += "S"; });
  form.AddShortCut(ShortCut(VK_F12, {}), [&](TObject*) { ran += "f"; });
  form.Show();
  QWidget* window = TControlHandle::Of(&form)->widget;
  // The form is made the active window so that key clicks are delivered to it as shortcuts.
  QApplication::setActiveWindow(window);
  button->SetFocus();
  QWidget* focused = TControlHandle::Of(button)->widget;
  QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  // Plain S and Alt+S match no binding, so ran gains nothing from them. Ctrl+S and Ctrl+Shift+S
  // each reach only their own handler.
  QTest::keyClick(focused, Qt::Key_S);
  QTest::keyClick(focused, Qt::Key_S, Qt::AltModifier);
  QTest::keyClick(focused, Qt::Key_F12);
  EXPECT_EQ(ran, "sSf");
  // A shortcut is the key code OR'd with one flag per modifier.
  EXPECT_EQ(ShortCut('S', {ssCtrl, ssShift}), TShortCut('S' | scCtrl | scShift));
}

// Clicks, once the box is up, the button with the given text (or presses Escape).
void AnswerTheBox(const QString& buttonText) {
  // The zero-delay timer fires only once the event loop runs, which happens inside the modal
  // MessageBox call below, so the box is already up when the lambda looks for it.
  QTimer::singleShot(0, [buttonText] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons().size(), 3);
    if (buttonText.isEmpty()) {
      // With no button text, Escape stands in for the answer, and the box must map it to IDCANCEL.
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    for (QAbstractButton* b : box->buttons())
      if (b->text() == buttonText) b->click();
  });
}

TEST(SaveChangesBox, SaveDontSaveAndCancelAnswerYesNoAndCancel) {
  struct Case {
    QString click;
    int32_t answer;
  } cases[] = {{"Save", IDYES}, {"Don't Save", IDNO}, {"Cancel", IDCANCEL}, {"", IDCANCEL}};
  for (const Case& c : cases) {
    AnswerTheBox(c.click);
    EXPECT_EQ(MessageBox("Save changes to a.lyr?", "quorvex", MB_SAVEDONTSAVECANCEL | MB_ICONWARNING),
              c.answer)
        << c.click.toStdString();
  }
}

TEST(SaveDialog, TitledSaveAsWithoutTheOwnersEmptyAreas) {
  TQVFileDialog dialog;
  dialog.ForSave = true;
  TRect shown, all;
  std::string title;
  // The exec hook replaces the real dialog run. It records the static area, the client area and
  // the window title while the dialog is set up, without waiting for a user.
  SetFileDialogExecFunction([&](TQVFileDialog& d) {
    shown = d.StaticRect();
    all = d.DialogClientRect();
    title = TControlHandle::Of(d.SidePane())->widget->window()->windowTitle().toStdString();
  });
  EXPECT_FALSE(dialog.Execute());
  // Removes the hook so later dialogs run normally again.
  SetFileDialogExecFunction(nullptr);
  EXPECT_EQ(title, "Save As");
  // The static area must cover the whole client rectangle, so none of the owner's extra areas take
  // space.
  EXPECT_EQ(shown, all) << "the platform's own controls fill the dialog";
}

}  // namespace
