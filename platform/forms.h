// The form (a top-level window) and the standard controls placed on it: panel, push button
// and speed button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TBiDiMode { bdLeftToRight, bdRightToLeft };

// Files dropped on a form: their full names (UTF-8), in the order the desktop gave them.
using TDropFilesEvent =
    std::function<void(TObject* sender, const std::vector<std::string>& fileNames)>;
// Asked before a form closes; clearing canClose keeps it open.
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// A key with modifiers, as menus and forms bind them: the virtual-key code or-ed with
// scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
enum : uint16_t { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };
TShortCut ShortCut(uint16_t key, TShiftState shift);

// ---------------------------------------------------------------------------
// A top-level window. Its bounds are its client area; the window manager's frame lies
// outside. Forms are made by TApplication::CreateForm, which runs OnCreate once the
// constructor (the form's description) has built every control.
class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;

  void SetCaption(const std::string& caption) override;
  void SetClientWidth(int32_t width) { SetBounds(left_, top_, width, height_); }
  void SetClientHeight(int32_t height) { SetBounds(left_, top_, width_, height); }

  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  int32_t PixelsPerInch = 96;

  // Shows the window in its window state; Close asks OnCloseQuery, then hides it (and ends
  // the program when it is the main form). A close the window manager asks for goes the same
  // way.
  void Show();
  void Close();
  // The window a popup form stays above (a tool window over the main form); none by default.
  TForm* PopupParent = nullptr;
  // True once the window is on screen with its size settled by the window manager.
  bool Exposed() const;

  // Modal use: shows the form, disables the other windows and returns when it closes,
  // with ModalResult (mrCancel when closed otherwise).
  int32_t ShowModal();
  int32_t ModalResult = 0;
  // A small-captioned tool window; the Escape key closes it; centred on the screen when
  // first shown.
  bool ToolWindow = false;
  bool CloseOnEscape = false;
  bool CenterOnScreen = false;

  TNotifyEvent OnCreate, OnClose;
  TCloseQueryEvent OnCloseQuery;
  // Runs `handler` when the key is pressed while the form is the active window, whichever of
  // its controls has the focus (exceptions go to the default handler).
  void AddShortCut(TShortCut shortCut, TNotifyEvent handler);
  // With AcceptFiles set, files dragged from the desktop can be dropped anywhere on the
  // form; OnDropFiles receives them (exceptions go to the default handler).
  bool AcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool accept);
  TDropFilesEvent OnDropFiles;
  // Runs OnCreate; exceptions go to the application's default handler.
  void DoCreate();

 private:
  TWindowState windowState_ = wsNormal;
  bool acceptFiles_ = false;
  friend struct TFormHandle;
};

enum : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Replaces the modal loop of ShowModal: the form is shown, the function runs (and may
// close it or set ModalResult), and ShowModal returns. For tests; empty restores the loop.
using TShowModalFunction = std::function<void(TForm& form)>;
TShowModalFunction SetShowModalFunction(TShowModalFunction function);

// ---------------------------------------------------------------------------
// A raised panel that holds other controls; its caption is drawn centred.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TWinControl* parent);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);

 private:
  TBevelCut bevelOuter_ = bvRaised;
};

// ---------------------------------------------------------------------------
class TButton : public TWinControl {
 public:
  explicit TButton(TWinControl* parent);
  // A click as the user makes it: runs OnClick.
  void Click();
  TNotifyEvent OnClick;
};

// ---------------------------------------------------------------------------
// A button that can stay down. Buttons of the same parent with the same non-zero
// GroupIndex are exclusive: pressing one raises the one that was down, without running
// the raised one's OnClick. A click on the down button raises it only when AllowAllUp.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TWinControl* parent);

  bool Down() const { return down_; }
  void SetDown(bool down);
  int32_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int32_t index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  // A small picture drawn instead of the caption: 32-bit pixels 0xAARRGGBB, top row first.
  void SetGlyph(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
  TBiDiMode BiDiMode = bdLeftToRight;
  bool ParentBiDiMode = true;
  bool ShowHint = false;
  bool ParentShowHint = true;

  // A click as the user makes it: the new Down state first, then OnClick.
  void Click();
  TNotifyEvent OnClick;

 private:
  void RaiseOthersInGroup();
  void ShowState();

  bool down_ = false, allowAllUp_ = false, flat_ = false;
  int32_t groupIndex_ = 0;
};
