// The platform's open-file dialog, always drawn by the program itself (the same look
// everywhere), with two areas its owner fills with controls of its own: a pane on the
// right of the file list and a strip below it; with ForSave, the same dialog asks for a
// name to save under. Free of any toolkit header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"

struct TFileDialogImpl;

class TQVFileDialog : public TObject {
 public:
  TQVFileDialog();
  ~TQVFileDialog() override;
  TQVFileDialog(const TQVFileDialog&) = delete;
  TQVFileDialog& operator=(const TQVFileDialog&) = delete;

  // --- settings, read by Execute
  std::string Title;  // empty: the platform's own caption
  std::string InitialDir;
  std::string FileName;  // initial name; after OK the chosen full name
  std::string DefaultExt;
  // Descriptions and pattern lists alternating, separated by "|":
  // "Bitmaps (*.bmp)|*.bmp;*.dib|All Files (*.*)|*.*". The descriptions are shown as
  // they stand.
  std::string Filter;
  int32_t FilterIndex = 1;  // 1-based; follows the user's choice
  bool MultiSelect = false;
  // Asks for a name to save under ("Save As" unless titled): a name that does not exist yet
  // may be chosen, DefaultExt is added to a name without an extension, and choosing an
  // existing file asks first whether to replace it (a message box; "No" keeps the dialog).
  bool ForSave = false;
  // The column of places on the left, and the file list as names only or with details.
  bool ShowPlaces = true;
  enum TListMode { lmDefault, lmList, lmDetails };
  TListMode ListMode = lmDefault;

  // --- the owner's areas (exist from construction; attached to the dialog's window)
  TWinControl* SidePane() const;
  TWinControl* BottomPane() const;
  // Width and least height of the right pane, height of the bottom strip.
  void SetPaneSizes(int32_t sideWidth, int32_t sideMinHeight, int32_t bottomHeight);
  // The area of the platform's own controls and the whole client area, in the dialog's
  // client coordinates (valid while the dialog is shown).
  TRect StaticRect() const;
  TRect DialogClientRect() const;

  // --- notifications (all on the window's thread)
  TNotifyEvent OnInitDone;        // shown and laid out
  TNotifyEvent OnSelectionChange;  // CurrentPath changed
  TNotifyEvent OnFolderChange;
  TNotifyEvent OnTypeChange;  // FilterIndex changed
  // Asked when the user presses OK; false keeps the dialog open.
  std::function<bool(TObject* sender)> OnCanClose;

  // --- state
  // The item under the selection (a file or a folder; the first when several), full path.
  const std::string& CurrentPath() const { return currentPath_; }
  std::string CurrentFolder() const;
  // The names chosen with OK (full paths).
  const std::vector<std::string>& Files() const { return files_; }
  bool Visible() const;

  // Runs the dialog modally; true when the user chose a file.
  bool Execute();

  // --- driving the dialog as a user would (while it runs)
  void SelectPath(const std::string& path);  // selects (or types) a name
  void SelectFilter(int32_t filterIndex);
  // Presses OK (through OnCanClose) or Cancel.
  void Accept();
  void Cancel();

 private:
  friend struct TFileDialogImpl;
  void SelectionChanged(const std::string& path);
  std::unique_ptr<TFileDialogImpl> impl_;
  std::string currentPath_;
  std::vector<std::string> files_;
};

// Runs inside the dialog's modal loop once it is shown, instead of waiting for the user:
// it may select, preview and press OK or Cancel; a dialog still open after it returns is
// cancelled. For tests; an empty function restores the user's loop. Returns the previous.
using TFileDialogExecFunction = std::function<void(TQVFileDialog& dialog)>;
TFileDialogExecFunction SetFileDialogExecFunction(TFileDialogExecFunction function);

// Splits a "|"-separated filter into (description, patterns) pairs; a trailing
// description without patterns is dropped.
std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter);
