// The open-image dialog: the platform's file dialog extended with a preview pane (a view
// of the selected file, a zoom list, a full-size preview window, a strip of frames with
// playback for multi-frame files, and three lines about the image) and a file-type list
// built from the format registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/open_dialog_texts.h"
#include "io/file_types.h"
#include "platform/file_dialog.h"
#include "base/qvtypes.h"

class TButton;
class TCheckBox;
class TComboBox;
class TForm;
class TIOParams;
class TLabel;
class TPanel;
class TProgressBar;
class TQVFrameStrip;
class TQuorvexIO;
class TQuorvexVect;
class TSpeedButton;

// Options of the platform's open dialog that this one maps.
enum TQVOpenOption { ofHideReadOnly, ofEnableSizing, ofAllowMultiSelect, ofExtensionDifferent, ofReadOnly, ofOldStyleDialog };
using TQVOpenOptions = TSet<TQVOpenOption>;

enum TQVDBorderStyle { qvpsDefault, qvpsCropped, qvpsCropShadow, qvpsSoftShadow };
enum TQVPreviewSize { qvspDefault, qvspTall, qvspLarge };
enum TQVFileListViewMode { qvlvDefault, qvlvIcons, qvlvList, qvlvDetails, qvlvThumbnails };

// Mode 0: load the image into the viewer; mode 1: fill only the viewer's parameters.
using TQVPreviewFileEvent =
    std::function<void(TObject* sender, TObject* viewer, int32_t mode, const std::string& fileName)>;
using TQVCanCloseEvent = std::function<void(TObject* sender, bool& canClose)>;

// ---------------------------------------------------------------------------
// What every dialog of the system shares: the platform's window and its layout settings.
class TQVCommonDialog : public TObject {
 public:
  explicit TQVCommonDialog(TObject* owner);
  ~TQVCommonDialog() override;

  TObject* Owner() const { return fOwner; }
  virtual bool Execute() = 0;
  // The area of the platform's own controls, in the dialog's client coordinates.
  virtual TRect GetStaticRect();

  bool Ctl3D = true;
  bool ExtendedLayout = true;
  bool ShowPlacesBar = true;
  TQVFileListViewMode FileListViewMode = qvlvDefault;

  // The platform's dialog window.
  TQVFileDialog& Window() { return *fWindow; }

 protected:
  TObject* fOwner;
  std::unique_ptr<TQVFileDialog> fWindow;
};

// ---------------------------------------------------------------------------
class TOpenQuorvexDialog : public TQVCommonDialog {
 public:
  explicit TOpenQuorvexDialog(TObject* owner);
  ~TOpenQuorvexDialog() override;

  // --- settings
  std::string FileName;  // wide names are UTF-8 here: FileNameW is the same text
  const std::string& FileNameW() const { return FileName; }
  std::string InitialDir, Title, DefaultExt;
  std::string Filter;
  int32_t FilterIndex = 1;
  TIOFileType FilterDefault = -1;
  bool AutoSetFilter = true;
  TIOFileType AutoSetFilterFileType = -1;
  std::string ExtendedFilters;
  TQVShowFormats ShowFormats = qvsfImagesAndVideos;
  TQVOpenOptions Options{ofHideReadOnly};
  TQVDBorderStyle PreviewBorderStyle = qvpsDefault;
  TQVPreviewSize PreviewSize = qvspDefault;
  bool ShowAllFrames = true;
  bool AlwaysAnimate() const { return fAlwaysAnimate; }
  // True also shows every frame.
  void SetAlwaysAnimate(bool value);
  bool AutoAdjustDPI = false, FilteredAdjustDPI = false, GetExifThumbnail = false;
  TResampleFilter ZoomFilter() const;
  void SetZoomFilter(TResampleFilter filter);
  // Reset to 0 at each Execute.
  int32_t SelectedFrame = 0;
  std::vector<std::string> Files;
  const std::vector<std::string>& FilesW() const { return Files; }
  std::vector<std::string> HistoryList;

  // --- the added controls
  TPanel* PicturePanel() const { return fPicturePanel; }
  TPanel* InfoPanel() const { return fInfoPanel; }
  TCheckBox* PreviewCheckBox() const { return fPreviewCheck; }
  TLabel* InfoLabel(int32_t n) const { return n == 1 ? fInfoLabel1 : fInfoLabel2; }
  TLabel* PicLabel(int32_t n) const { return n == 1 ? fPicLabel1 : n == 2 ? fPicLabel2 : fPicLabel3; }
  TComboBox* ZoomCombo() const { return fZoomCombo; }
  TSpeedButton* PreviewButton() const { return fPreviewButton; }
  TSpeedButton* PlayButton() const { return fPlayButton; }
  TButton* AdvancedButton() const { return fAdvancedButton; }
  TQuorvexVect* PreviewView() const { return fView; }
  TQVFrameStrip* MultiView() const { return fMView; }
  TProgressBar* ProgressBar() const { return fProgressBar; }
  // The frame count of the last preview, and whether it shows the image at full size.
  int32_t PreviewFrames() const { return fFrames; }
  bool PreviewIsFullSize() const { return fFullSize; }

  // --- events
  TNotifyEvent OnSelectionChange, OnFolderChange, OnTypeChange, OnShow, OnClose;
  TNotifyEvent OnCreateCustomControls, OnDestroyCustomControls;
  TQVCanCloseEvent OnCanClose;
  TQVPreviewFileEvent OnPreviewFile;

  // --- operations
  bool Execute() override;
  std::string BuildFilterStr(TIOFileType LimitToType, bool bMultiFrameSaveOnly);
  int32_t FileTypeToFilterIndex(TIOFileType fileType);
  int32_t FileExtToFilterIndex(const std::string& ext);
  // Previews the dialog's current file; false when there is nothing to show.
  bool LoadPreview(bool FullSize);
  // Fills the three picture lines (nullptr clears them and the info lines).
  void ShowIOParams(const TIOParams* params);
  // Applies the zoom list to the preview view.
  virtual void SetZoom();
  // The full-size preview window (the preview button and a double click on the preview).
  void ShowFullPreview();

 protected:
  bool DoExecute();
  void DoShow();
  void DoSelectionChange();
  void DoClose();
  void PreviewCheckClick();
  // The frame strip shows thumbnails of its usual size (not one frame filling it).
  void ShowThumbnails();
  void PlayButtonClick();
  void ClearPreview();
  void MultiFrameSelected();
  // Frame count of a multi-frame type when the whole file is to go to the strip; 0 else.
  int32_t MultiFrameCount(const std::string& fileName, TIOFileType fileType);
  void ApplyPreviewSize();

 private:
  bool fAlwaysAnimate = false;
  bool fInSelectionChange = false;
  bool fFullSize = false;
  int32_t fFrames = 0;
  int64_t fFileSize = 0;
  std::string fPreviewFile;
  TIOFileType fPreviewType = ioUnknown;
  bool fMultiFrame = false;

  TPanel* fInfoPanel = nullptr;
  TLabel *fInfoLabel1 = nullptr, *fInfoLabel2 = nullptr;
  TButton* fAdvancedButton = nullptr;
  TCheckBox* fPreviewCheck = nullptr;
  TPanel* fPicturePanel = nullptr;
  TLabel *fPicLabel1 = nullptr, *fPicLabel2 = nullptr, *fPicLabel3 = nullptr;
  TComboBox* fZoomCombo = nullptr;
  TSpeedButton *fPreviewButton = nullptr, *fPlayButton = nullptr;
  TQuorvexVect* fView = nullptr;
  TQVFrameStrip* fMView = nullptr;
  TProgressBar* fProgressBar = nullptr;
  // Reads the frames and parameters of multi-frame files.
  std::unique_ptr<TQuorvexIO> fFrameIO;
};

// Makes TQuorvexIO::ExecuteOpenDialog show this dialog (the program calls it at start-up).
void QVInstallOpenQuorvexDialog();

// The I/O component's open dialog as the window uses it: the chosen full name or "" (and
// the parameters' ImageIndex set to the frame picked in the preview).
std::string QVExecuteOpenQuorvexDialog(TQuorvexIO& io, const std::string& InitialDir,
                                       const std::string& InitialFileName, bool AlwaysAnimate,
                                       int32_t FilterIndex, const std::string& ExtendedFilters,
                                       const std::string& Title, const std::string& Filter,
                                       TIOFileType DefaultFilter, TIOFileType LimitToFileType);
