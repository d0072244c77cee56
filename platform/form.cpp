/*
 * Gives each form a top-level widget that reports its moves and resizes back to the form, closes
 * on Escape when asked, passes dropped local files to OnDropFiles, and consults OnCloseQuery
 * before closing. The form handle applies caption, colour and window state to that widget.
 * ShowModal makes the form application-modal, then runs either the installed replacement or a
 * local event loop that the widget's close handler quits. Shortcuts become window-wide shortcuts
 * on the widget.
 */
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/input_state.h"
#include "platform/qt_convert.h"
#include "platform/qt_handle.h"

namespace {

// The local files among dropped data; addresses that are not files are left out.
std::vector<std::string> DroppedFileNames(const QMimeData* data) {
  std::vector<std::string> names;
  // No data or no URLs gives an empty list; non-local URLs are skipped and the order is kept.
  if (data == nullptr || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  }
  return names;
}

class QvFormWidget final : public QWidget {
 public:
  explicit QvFormWidget(TControlHandle* handle) : QWidget(nullptr), handle_(handle) {
    // Needed so the palette's Window colour set by ApplyColor is actually painted.
    setAutoFillBackground(true);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { FollowToolkit(); }
  void moveEvent(QMoveEvent*) override { FollowToolkit(); }
  void keyPressEvent(QKeyEvent* e) override {
    auto* form = static_cast<TForm*>(handle_->control);
    // Close goes through closeEvent, so OnCloseQuery is still asked.
    if (form && form->CloseOnEscape && e->key() == Qt::Key_Escape) {
      form->Close();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Both enter and move accept only when the form takes files and the data holds at least one
    // local file; otherwise the drop is refused.
    if (AcceptsDropOf(e->mimeData())) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (AcceptsDropOf(e->mimeData())) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    auto* form = static_cast<TForm*>(handle_->control);
    const std::vector<std::string> names = DroppedFileNames(e->mimeData());
    if (!form || !form->AcceptFiles() || names.empty()) return;
    e->acceptProposedAction();
    CallGuarded([&] {
      if (form->OnDropFiles) form->OnDropFiles(form, names);
    });
  }
  void closeEvent(QCloseEvent* e) override {
    auto* form = static_cast<TForm*>(handle_->control);
    if (form && form->OnCloseQuery) {
      // Whatever goes wrong while asking, the window stays: nothing is lost by staying.
      bool canClose = false;
      CallGuarded([&] {
        bool answer = true;
        form->OnCloseQuery(form, answer);
        canClose = answer;
      });
      if (!canClose) {
        e->ignore();
        return;
      }
    }
    e->accept();
    // Lets ShowModal's exec return once the window has really closed.
    if (modalLoop) modalLoop->quit();
    if (form) {
      CallGuarded([&] {
        if (form->OnClose) form->OnClose(form);
      });
      // Closing the main form ends the application, after OnClose has run.
      if (Application->MainForm() == form) Application->Terminate();
    }
  }

 private:
  bool AcceptsDropOf(const QMimeData* data) const {
    auto* form = static_cast<TForm*>(handle_->control);
    return form && form->AcceptFiles() && !DroppedFileNames(data).empty();
  }
  void FollowToolkit() {
    if (handle_->control) TControlHandle::BoundsFromToolkit(handle_->control, geometry());
  }
  TControlHandle* handle_;

 public:
  // Set by ShowModal only while its own loop runs; null otherwise.
  QEventLoop* modalLoop = nullptr;
};

TShowModalFunction& ModalReplacement() {
  static TShowModalFunction function;
  return function;
}

}  // namespace

struct TFormHandle final : TControlHandle {
  explicit TFormHandle(TForm* form) : TControlHandle(form, nullptr) {
    widget = new QvFormWidget(this);
  }
  void ApplyCaption() override {
    if (control) widget->setWindowTitle(QString::fromStdString(control->Caption()));
  }
  void ApplyColor() override {
    if (!control) return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QtColor(control->Color()));
    widget->setPalette(palette);
  }
  // Each branch also shows the widget. When maximising, the geometry is set to the available area
  // first.
  void ApplyState(TWindowState state) {
    switch (state) {
      case wsMaximized: {
        // Where no window manager maximises, the window still takes the whole screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
          widget->setGeometry(screen->availableGeometry());
        }
        widget->showMaximized();
        break;
      }
      case wsMinimized:
        widget->showMinimized();
        break;
      default:
        widget->showNormal();
        break;
    }
  }
};

// Starts hidden at 320x240; SyncAll pushes this state to the new widget.
TForm::TForm() : TWinControl(nullptr) {
  visible_ = false;
  width_ = 320;
  height_ = 240;
  SetHandle(new TFormHandle(this));
  handle_->SyncAll();
}

TForm::~TForm() {
  // Later widget events then see no control and leave the form alone.
  if (handle_) handle_->control = nullptr;
  Application->RemoveForm(this);
}

void TForm::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
}

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  // The state is stored always but applied only while the form is visible; Show applies the stored
  // state.
  if (visible_) static_cast<TFormHandle*>(handle_)->ApplyState(state);
}

void TForm::Show() {
  visible_ = true;
  QWidget* widget = handle_->widget;
  if (ToolWindow) widget->setWindowFlag(Qt::Tool, true);
  if (PopupParent != nullptr) {
    // Kept above its parent by the window manager, without the parent owning the widget.
    widget->winId();
    QWidget* parent = TControlHandle::Of(PopupParent)->widget;
    if (widget->windowHandle() && parent->windowHandle())
      widget->windowHandle()->setTransientParent(parent->windowHandle());
  }
  static_cast<TFormHandle*>(handle_)->ApplyState(windowState_);
}

void TForm::Close() {
  handle_->widget->close();
}

bool TForm::Exposed() const {
  const QWindow* window = handle_->widget->windowHandle();
  return handle_->widget->isVisible() && window != nullptr && window->isExposed();
}

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  // The key keeps its low 13 bits and each modifier adds its own flag bit.
  TShortCut result = key & 0x1FFF;
  if (shift.Contains(ssShift)) result |= scShift;
  if (shift.Contains(ssCtrl)) result |= scCtrl;
  if (shift.Contains(ssAlt)) result |= scAlt;
  return result;
}

void TForm::AddShortCut(TShortCut shortCut, TNotifyEvent handler) {
  int sequence = QtKeyOf(shortCut & 0x1FFF);
  // A key QtKeyOf cannot map yields 0, and no shortcut is added. Each call adds a new shortcut
  // owned by the widget.
  if (sequence == 0) return;
  if (shortCut & scShift) sequence |= Qt::SHIFT;
  if (shortCut & scCtrl) sequence |= Qt::CTRL;
  if (shortCut & scAlt) sequence |= Qt::ALT;
  auto* shortcut = new QShortcut(QKeySequence(sequence), handle_->widget);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, handle_->widget,
                   [this, handler = std::move(handler)] {
                     CallGuarded([&] {
                       if (handler) handler(this);
                     });
                   });
}

void TForm::SetAcceptFiles(bool accept) {
  acceptFiles_ = accept;
  handle_->widget->setAcceptDrops(accept);
}

void TForm::DoCreate() {
  CallGuarded([&] {
    if (OnCreate) OnCreate(this);
  });
}

TShowModalFunction SetShowModalFunction(TShowModalFunction function) {
  TShowModalFunction previous = std::move(ModalReplacement());
  ModalReplacement() = std::move(function);
  return previous;
}

int32_t TForm::ShowModal() {
  // Centring uses the stored size. Example: an available area of 1920x1040 at (0,0) and a 320x240
  // form give the position (800, 400).
  auto* widget = static_cast<QvFormWidget*>(handle_->widget);
  ModalResult = mrNone;
  widget->setWindowModality(Qt::ApplicationModal);
  if (CenterOnScreen) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      SetBounds(area.left() + (area.width() - width_) / 2,
                area.top() + (area.height() - height_) / 2, width_, height_);
    }
  }
  Show();
  if (ModalReplacement()) {
    ModalReplacement()(*this);
  } else {
    QEventLoop loop;
    widget->modalLoop = &loop;
    // The loop is entered only when the window is shown, since otherwise no close event would quit
    // it.
    if (widget->isVisible()) loop.exec();
    widget->modalLoop = nullptr;
  }
  if (widget->isVisible()) widget->hide();
  visible_ = false;
  widget->setWindowModality(Qt::NonModal);
  // A form closed without a result counts as cancelled.
  if (ModalResult == mrNone) ModalResult = mrCancel;
  return ModalResult;
}
