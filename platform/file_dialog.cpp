// The open-file dialog on the toolkit's own (non-native) file dialog. The owner's panes sit
// in the dialog's grid: one column added on the right, one row added at the bottom.
#include "platform/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/qt_handle.h"

namespace {

// A function-local static, so it is built on first use; while it is empty, Execute's zero-delay
// timer leaves the dialog to the user's own modal loop.
TFileDialogExecFunction& ExecReplacement() {
  static TFileDialogExecFunction function;
  return function;
}

// A plain area whose stored bounds follow the toolkit's layout.
class QvPaneWidget final : public QWidget {
 public:
  // Created without a parent; the dialog's constructor puts it into the dialog's layout, which
  // gives it its parent.
  QvPaneWidget(TControlHandle* handle) : QWidget(nullptr), handle_(handle) {}

 protected:
  void resizeEvent(QResizeEvent*) override { Follow(); }
  void moveEvent(QMoveEvent*) override { Follow(); }

 private:
  // Copies the geometry the layout chose into the control's stored bounds; skipped once the handle
  // no longer has a control.
  void Follow() {
    if (handle_->control) TControlHandle::BoundsFromToolkit(handle_->control, geometry());
  }
  TControlHandle* handle_;
};

class TDialogPane final : public TWinControl {
 public:
  // The handle gets its pane widget before SetHandle, so the handle already has a widget when it
  // is installed.
  TDialogPane() : TWinControl(nullptr) {
    auto* handle = new TControlHandle(this, nullptr);
    handle->widget = new QvPaneWidget(handle);
    SetHandle(handle);
  }
};

// Patterns "*.a;*.b" in the toolkit's form "*.a *.b".
QString QtPatterns(const std::string& patterns) {
  // Example: "*.bmp;*.dib" becomes "*.bmp *.dib"; simplified() also trims and collapses runs of
  // spaces, so "*.a; *.b" gives "*.a *.b" rather than two spaces.
  QString p = QString::fromStdString(patterns);
  p.replace(';', ' ');
  return p.simplified();
}

}  // namespace

// ---------------------------------------------------------------------------
class QvFileDialogWidget final : public QFileDialog {
 public:
  explicit QvFileDialogWidget(TQVFileDialog* owner) : QFileDialog(nullptr), owner_(owner) {}

  // The replace question comes first: answering No returns before OnCanClose is asked, and the
  // dialog stays open. OK is accepted only when both checks pass.
  void accept() override {
    if (!MayReplace()) return;
    bool allowed = true;
    if (owner_->OnCanClose) CallGuarded([&] { allowed = owner_->OnCanClose(owner_); });
    if (allowed) QFileDialog::accept();
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QFileDialog::showEvent(e);
    // The dialog object lives across Execute calls, so it is placed only on its first show.
    // Example: available area 1920x1040 at (0,0) and a frame of 800x500 give the position (560,
    // 180).
    if (placed_) return;
    placed_ = true;
    // Centred horizontally on the screen of the active window, at a third of its height.
    QWidget* active = QApplication::activeWindow();
    // The dialog itself is not used as the reference; with no screen at all it stays where the
    // toolkit put it.
    const QScreen* screen = active && active != this ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 3);
  }

 private:
  // In a save dialog, an existing file is replaced only when the user says so.
  bool MayReplace() {
    // Open mode, an empty selection, a name that does not exist and a folder all pass without a
    // question; an existing file is accepted only on Yes.
    if (acceptMode() != AcceptSave || selectedFiles().isEmpty()) return true;
    const QFileInfo chosen(selectedFiles().front());
    if (!chosen.exists() || chosen.isDir()) return true;
    const std::string text = chosen.fileName().toStdString() +
                             " already exists.\nDo you want to replace it?";
    return MessageBox(text, windowTitle().toStdString(), MB_YESNO | MB_ICONWARNING) == IDYES;
  }

  TQVFileDialog* owner_;
  bool placed_ = false;
};

// Owns the dialog widget and both panes. nameFilters holds the strings given to the dialog in
// Filter's order, so position i stands for FilterIndex i + 1.
struct TFileDialogImpl {
  std::unique_ptr<QvFileDialogWidget> dialog;
  std::unique_ptr<TDialogPane> side, bottom;
  QStringList nameFilters;
  bool running = false;
};

// ---------------------------------------------------------------------------
std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter) {
  // The loop runs while start <= size, so a trailing "|" still yields an empty last part. Example:
  // "A|*.a|B|*.b" gives four parts; "A|*.a|B" gives three, and the lone "B" is dropped below. An
  // empty filter gives one empty part and no pairs.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(filter.substr(start));
      break;
    }
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

TFileDialogExecFunction SetFileDialogExecFunction(TFileDialogExecFunction function) {
  // The old function is moved out before the new one goes in, so the caller gets it back to
  // restore later.
  TFileDialogExecFunction previous = std::move(ExecReplacement());
  ExecReplacement() = std::move(function);
  return previous;
}

TQVFileDialog::TQVFileDialog() : impl_(std::make_unique<TFileDialogImpl>()) {
  impl_->dialog = std::make_unique<QvFileDialogWidget>(this);
  QFileDialog* d = impl_->dialog.get();
  // Non-native, so the dialog is a widget tree whose layout can take the panes.
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  // Descriptions carry their own pattern text; the toolkit's copy stays hidden.
  d->setOption(QFileDialog::HideNameFilterDetails, true);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  impl_->side = std::make_unique<TDialogPane>();
  impl_->bottom = std::make_unique<TDialogPane>();
  QWidget* side = TControlHandle::Of(impl_->side.get())->widget;
  QWidget* bottom = TControlHandle::Of(impl_->bottom.get())->widget;
  // The side pane goes into a new column spanning every existing row, the bottom pane into a new
  // row spanning every existing column. Example: a 4-row, 3-column grid puts the side pane at
  // column 3, rows 0 to 3, and the bottom pane at row 4, columns 0 to 2.
  if (auto* grid = qobject_cast<QGridLayout*>(d->layout())) {
    const int rows = grid->rowCount(), columns = grid->columnCount();
    grid->addWidget(side, 0, columns, rows, 1);
    grid->addWidget(bottom, rows, 0, 1, columns);
  } else if (d->layout()) {
    d->layout()->addWidget(side);
    d->layout()->addWidget(bottom);
  }
  SetPaneSizes(245, 335, 26);
  QObject::connect(d, &QFileDialog::currentChanged, d, [this](const QString& path) {
    // Paths are cleaned before comparison, and SelectionChanged drops repeats.
    CallGuarded([&] { SelectionChanged(QDir::cleanPath(path).toStdString()); });
  });
  QObject::connect(d, &QFileDialog::directoryEntered, d, [this](const QString&) {
    CallGuarded([&] {
      if (OnFolderChange) OnFolderChange(this);
    });
  });
  QObject::connect(d, &QFileDialog::filterSelected, d, [this](const QString& filter) {
    // A filter text not in the list, or the one already chosen, raises nothing. FilterIndex is
    // updated before OnTypeChange, so the handler sees the new value.
    const int index = impl_->nameFilters.indexOf(filter);
    if (index < 0 || index + 1 == FilterIndex) return;
    FilterIndex = index + 1;
    CallGuarded([&] {
      if (OnTypeChange) OnTypeChange(this);
    });
  });
}

// impl_ and its panes are destroyed after this body runs, so their widgets are already out of the
// dialog's widget tree by then.
TQVFileDialog::~TQVFileDialog() {
  // The panes belong to us, not to the dialog's widget: take them out before it dies.
  for (TDialogPane* pane : {impl_->side.get(), impl_->bottom.get()}) {
    QWidget* w = TControlHandle::Of(pane)->widget;
    w->setParent(nullptr);
  }
}

TWinControl* TQVFileDialog::SidePane() const { return impl_->side.get(); }
TWinControl* TQVFileDialog::BottomPane() const { return impl_->bottom.get(); }

void TQVFileDialog::SetPaneSizes(int32_t sideWidth, int32_t sideMinHeight, int32_t bottomHeight) {
  QWidget* side = TControlHandle::Of(impl_->side.get())->widget;
  QWidget* bottom = TControlHandle::Of(impl_->bottom.get())->widget;
  // Minimum width equals maximum width, so the side pane's width is fixed and only its height can
  // grow; the bottom strip's height is fixed both ways.
  side->setMinimumSize(sideWidth, sideMinHeight);
  side->setMaximumWidth(sideWidth);
  bottom->setMinimumHeight(bottomHeight);
  bottom->setMaximumHeight(bottomHeight);
}

TRect TQVFileDialog::StaticRect() const {
  const QWidget* side = TControlHandle::Of(impl_->side.get())->widget;
  const QWidget* bottom = TControlHandle::Of(impl_->bottom.get())->widget;
  const QRect all = impl_->dialog->rect();
  // The platform's controls end where a visible pane begins; a hidden pane adds nothing. Example:
  // a 900x600 dialog with the side pane at x 650 and no bottom strip gives a rectangle reaching x
  // 650 and y 600.
  return Rect(0, 0, side->isVisible() ? side->x() : all.width(), bottom->isVisible() ? bottom->y() : all.height());
}

TRect TQVFileDialog::DialogClientRect() const {
  const QRect all = impl_->dialog->rect();
  return Rect(0, 0, all.width(), all.height());
}

std::string TQVFileDialog::CurrentFolder() const { return impl_->dialog->directory().absolutePath().toStdString(); }

bool TQVFileDialog::Visible() const { return impl_->dialog->isVisible(); }

void TQVFileDialog::SelectionChanged(const std::string& path) {
  // Repeats are ignored, so OnSelectionChange fires once for each distinct path.
  if (path == currentPath_) return;
  currentPath_ = path;
  if (OnSelectionChange) OnSelectionChange(this);
}

bool TQVFileDialog::Execute() {
  QFileDialog* d = impl_->dialog.get();
  // Cleared first, so the results of an earlier run never show during or after this one.
  files_.clear();
  currentPath_.clear();
  d->setWindowTitle(QString::fromStdString(!Title.empty() ? Title : ForSave ? "Save As" : "Open"));
  d->setAcceptMode(ForSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The replace question is ours (MayReplace), so it looks like every other box.
  d->setOption(QFileDialog::DontConfirmOverwrite, true);
  // Several files may be chosen only when opening; otherwise any name, existing or not, may be
  // typed.
  d->setFileMode(MultiSelect && !ForSave ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  impl_->nameFilters.clear();
  for (const auto& [description, patterns] : SplitDialogFilter(Filter)) {
    impl_->nameFilters << QString::fromStdString(description) + " (" + QtPatterns(patterns) + ")";
  }
  if (!impl_->nameFilters.isEmpty()) {
    d->setNameFilters(impl_->nameFilters);
    // FilterIndex is clamped into range and written back. Example: 5 with two filters becomes 2,
    // and 0 becomes 1.
    const int index = std::clamp(FilterIndex, 1, static_cast<int32_t>(impl_->nameFilters.size()));
    FilterIndex = index;
    d->selectNameFilter(impl_->nameFilters[index - 1]);
  }
  if (!DefaultExt.empty()) d->setDefaultSuffix(QString::fromStdString(DefaultExt));
  // InitialDir wins; otherwise the folder of an absolute FileName ("/tmp/a.txt" gives "/tmp");
  // otherwise the process's current folder.
  QString dir = QString::fromStdString(InitialDir);
  if (!FileName.empty()) {
    const QFileInfo info(QString::fromStdString(FileName));
    if (dir.isEmpty() && info.isAbsolute()) dir = info.absolutePath();
  }
  d->setDirectory(dir.isEmpty() ? QDir::currentPath() : dir);
  if (!FileName.empty()) d->selectFile(QString::fromStdString(FileName));

  // The places column is looked up by object name; if no such child exists, ShowPlaces has no
  // effect.
  if (auto* places = d->findChild<QWidget*>("sidebar")) places->setVisible(ShowPlaces);
  // An area its owner left empty takes no room.
  for (TDialogPane* pane : {impl_->side.get(), impl_->bottom.get()})
    TControlHandle::Of(pane)->widget->setVisible(!pane->Controls().empty());
  if (ListMode != lmDefault) d->setViewMode(ListMode == lmList ? QFileDialog::List : QFileDialog::Detail);
  impl_->running = true;
  QPointer<QFileDialog> guard(d);
  // A zero-delay timer fires once exec's loop is running with the dialog shown: first OnInitDone,
  // then the replacement. A dialog the replacement left open is rejected so that exec returns.
  // With d as the timer's context, the call is dropped if d is destroyed first.
  QTimer::singleShot(0, d, [this] {
    CallGuarded([&] {
      if (OnInitDone) OnInitDone(this);
    });
    if (ExecReplacement()) {
      CallGuarded([&] { ExecReplacement()(*this); });
      if (impl_->dialog->isVisible()) impl_->dialog->reject();
    }
  });
  const int result = d->exec();
  impl_->running = false;
  // On Cancel, FileName and FilterIndex keep their values. On OK, FileName becomes the first
  // chosen name, or empty, and an accepted dialog with nothing selected still returns false.
  if (result != QDialog::Accepted) return false;
  for (const QString& name : d->selectedFiles()) files_.push_back(QDir::cleanPath(name).toStdString());
  FileName = files_.empty() ? std::string() : files_.front();
  const int index = impl_->nameFilters.indexOf(d->selectedNameFilter());
  if (index >= 0) FilterIndex = index + 1;
  return !files_.empty();
}

void TQVFileDialog::SelectPath(const std::string& path) {
  QFileDialog* d = impl_->dialog.get();
  const QFileInfo info(QString::fromStdString(path));
  // The folder is changed only when an absolute path points outside the one shown.
  if (info.isAbsolute() && info.absolutePath() != d->directory().absolutePath()) {
    d->setDirectory(info.absolutePath());
  }
  d->selectFile(QString::fromStdString(path));
  // The file list may not have loaded the folder yet: the selection still counts.
  const std::string full = QDir::cleanPath(info.isAbsolute() ? info.absoluteFilePath()
                                                             : d->directory().absoluteFilePath(info.filePath()))
                               .toStdString();
  SelectionChanged(full);
}

void TQVFileDialog::SelectFilter(int32_t filterIndex) {
  // Indices outside 1 to the filter count are ignored. The signal is emitted by hand so the
  // constructor's handler updates FilterIndex and raises OnTypeChange, as if the user had chosen
  // the filter.
  if (filterIndex < 1 || filterIndex > impl_->nameFilters.size()) return;
  const QString filter = impl_->nameFilters[filterIndex - 1];
  impl_->dialog->selectNameFilter(filter);
  emit impl_->dialog->filterSelected(filter);
}

void TQVFileDialog::Accept() {
  // Goes through the overridden accept, so the replace question and OnCanClose apply here too;
  // does nothing while the dialog is hidden.
  if (impl_->dialog->isVisible()) impl_->dialog->accept();
}

void TQVFileDialog::Cancel() {
  if (impl_->dialog->isVisible()) impl_->dialog->reject();
}
