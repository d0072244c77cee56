/*
 * Wraps one process-wide Qt application in a single TApplication object reached through
 * Application. Initialize checks for a display, creates the QApplication with only the program
 * path as its argument, and applies the Fusion style, the desktop colours and the bitmap canvas
 * factory. Forms register with AddForm, and the first one becomes the main form. Run shows the
 * main form, runs the event loop, and then deletes every form still registered. Exceptions go
 * through HandleException, to OnException when set or else to an error box.
 */
#include "platform/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/capture.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/qt_canvas.h"
#include "platform/qt_convert.h"

namespace {

TApplication gApplication;

std::string ProgramPath() {
  std::error_code error;
  // The program path comes from the /proc/self/exe link; when that cannot be read, a fixed name is
  // used instead.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("quorvex") : exe.string();
}

std::string EnvOf(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void ExitWithoutDisplay(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), why.c_str());
  std::fflush(stderr);
  // _Exit ends the process without running static destructors or atexit handlers.
  std::_Exit(1);
}

// While the windowing system starts, its complaints are ours to word: a failure to reach
// the display ends the program with one line instead of the toolkit's abort.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtFatalMsg) {
    const std::string display = EnvOf("DISPLAY");
    ExitWithoutDisplay(display.empty() ? "cannot open the display; the viewer needs a screen."
                                       : "cannot open the display \"" + display +
                                             "\"; the viewer needs a screen.");
  }
  const char* category = context.category ? context.category : "";
  // Messages in categories that start with qt.qpa are dropped; rfind at position 0 is a prefix
  // test.
  if (std::string(category).rfind("qt.qpa", 0) == 0) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The desktop scheme drives the toolkit's colours, so its controls match ours.
void ApplySystemColours() {
  QPalette palette;
  palette.setColor(QPalette::Window, QtColor(clBtnFace));
  palette.setColor(QPalette::Button, QtColor(clBtnFace));
  palette.setColor(QPalette::WindowText, QtColor(clWindowText));
  palette.setColor(QPalette::ButtonText, QtColor(clBtnText));
  palette.setColor(QPalette::Base, QtColor(clWindow));
  palette.setColor(QPalette::Text, QtColor(clWindowText));
  palette.setColor(QPalette::Highlight, QtColor(clHighlight));
  palette.setColor(QPalette::HighlightedText, QtColor(clHighlightText));
  palette.setColor(QPalette::Light, QtColor(clBtnHighlight));
  palette.setColor(QPalette::Midlight, QtColor(cl3DLight));
  palette.setColor(QPalette::Mid, QtColor(clBtnShadow));
  palette.setColor(QPalette::Dark, QtColor(clBtnShadow));
  palette.setColor(QPalette::Shadow, QtColor(cl3DDkShadow));
  palette.setColor(QPalette::ToolTipBase, QtColor(clInfoBk));
  palette.setColor(QPalette::ToolTipText, QtColor(clInfoText));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QtColor(clGrayText));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QtColor(clGrayText));
  palette.setColor(QPalette::Disabled, QPalette::Text, QtColor(clGrayText));
  QApplication::setPalette(palette);
}

}  // namespace

TApplication* const Application = &gApplication;

TApplication::TApplication() = default;

// The toolkit's application is left to the end of the process on purpose: tearing it down
// among other static objects is not safe.
TApplication::~TApplication() = default;

bool TApplication::Initialized() const {
  return qApp != nullptr;
}

void TApplication::Initialize() {
  if (qApp) return;
  // Setting QT_QPA_PLATFORM skips the display check.
  const bool platformChosen = !EnvOf("QT_QPA_PLATFORM").empty();
  if (!platformChosen && EnvOf("DISPLAY").empty() && EnvOf("WAYLAND_DISPLAY").empty()) {
    ExitWithoutDisplay(
        "no display found (set DISPLAY, or run under xvfb-run); the viewer needs a screen.");
  }
  // The program takes no command line; the toolkit only learns the program's path.
  static std::string path = ProgramPath();
  static int argc = 1;
  static char* argv[] = {path.data(), nullptr};
  // The startup handler is active only while QApplication is being constructed; the previous
  // handler is restored right after.
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  new QApplication(argc, argv);
  qInstallMessageHandler(previous);
  // Closing the last window does not end the event loop; only Terminate does.
  QApplication::setQuitOnLastWindowClosed(false);
  // If the Fusion style cannot be created, the toolkit's default style stays.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(style);
  ApplySystemColours();
  InstallBitmapCanvasFactory();
}

void TApplication::AddForm(TForm* form) {
  forms_.push_back(form);
  // DoCreate runs after the form is registered, so the form is already in forms_ while it is being
  // created.
  if (!mainForm_) mainForm_ = form;
  form->DoCreate();
}

void TApplication::RemoveForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  // Removing the main form leaves none, and Run then returns at once.
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  if (!qApp || !mainForm_) return;
  // A Terminate call made while the main form is being shown sets terminated_, so the event loop
  // is never entered.
  terminated_ = false;
  mainForm_->Show();
  if (!terminated_) QApplication::exec();
  while (!forms_.empty()) delete forms_.back();
}

void TApplication::ProcessMessages() {
  if (qApp) QApplication::processEvents();
}

void TApplication::ProcessMessagesWithoutInput() {
  if (qApp) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::QueueCall(std::function<void()> call, int32_t delayMs) {
  if (!qApp) return;
  // Negative delays run as 0; the call is queued on the event loop with qApp as its context.
  QTimer::singleShot(std::max<int32_t>(delayMs, 0), qApp,
                     [call = std::move(call)] { CallGuarded(call); });
}

void TApplication::Terminate() {
  // The flag is set even when no toolkit application exists.
  terminated_ = true;
  if (qApp) QApplication::quit();
}

std::string TApplication::Title() const {
  if (!title_.empty()) return title_;
  // Without a set title, the file name of the program path minus its extension is used, e.g.
  // /usr/bin/viewer gives viewer.
  return std::filesystem::path(ProgramPath()).stem().string();
}

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unexpected error";
}

void TApplication::HandleException(std::exception_ptr error) {
  // Mouse capture is released before OnException or the message box runs.
  CancelMouseCapture();
  const std::string message = ExceptionMessage(error);
  if (OnException) {
    OnException(this, message);
  } else {
    ShowException(message);
  }
}

void TApplication::ShowException(const std::string& message) {
  std::string text = message;
  // A message ending in a letter gets a final period; one ending in '.', '!' or a space does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, Title(), MB_OK | MB_ICONERROR);
}
