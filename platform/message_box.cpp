/*
 * Shows a modal message box and reports the pressed button as an ID value. A function installed
 * with SetMessageBoxFunction takes the place of the box, so tests can answer without a window.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "platform/dialogs.h"

namespace {
// Function-local static, built on first use; it stays empty until SetMessageBoxFunction installs
// something.
TMessageBoxFunction& Replacement() {
  static TMessageBoxFunction function;
  return function;
}

int32_t ShowBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (!qApp) {
    // No windowing system started: the message still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
  }
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  // The flags are read as two fields: the bits under 0xF0 pick the icon and the low four bits pick
  // the buttons; an unknown icon value shows none.
  switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    // These custom buttons are matched by the button clicked rather than by exec's return value.
    // Save maps to IDYES, Don't Save to IDNO, and anything else, such as Cancel or closing the
    // box, to IDCANCEL.
    case MB_SAVEDONTSAVECANCEL: {
      QAbstractButton* save = box.addButton("Save", QMessageBox::AcceptRole);
      QAbstractButton* dontSave = box.addButton("Don't Save", QMessageBox::DestructiveRole);
      box.addButton(QMessageBox::Cancel);
      box.setDefaultButton(static_cast<QPushButton*>(save));
      box.exec();
      if (box.clickedButton() == save) return IDYES;
      return box.clickedButton() == dontSave ? IDNO : IDCANCEL;
    }
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // Cancel and a box closed without pressing a button both end in IDCANCEL.
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}
}  // namespace

int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (Replacement()) return Replacement()(text, caption, flags);
  return ShowBox(text, caption, flags);
}

// Returns the function it replaces so a caller can put it back; installing an empty function
// brings back the real box.
TMessageBoxFunction SetMessageBoxFunction(TMessageBoxFunction function) {
  TMessageBoxFunction previous = std::move(Replacement());
  Replacement() = std::move(function);
  return previous;
}
