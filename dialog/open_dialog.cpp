/*
 * Builds and runs an open-file dialog with a picture pane. The pane holds a single-image preview
 * view, a thumbnail strip for files with several frames, three info labels, a zoom box, and
 * preview and play buttons. The constructor creates the controls and wires the file window's
 * events. Execute sets captions and the filter; DoExecute copies the options to the window, picks
 * the filter index and default extension, runs the window and copies the result back. Each
 * selection change goes through LoadPreview, which picks the strip or the single view by
 * MultiFrameCount and fills the labels through ShowIOParams.
 */
#include "dialog/open_dialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "dialog/frame_strip.h"
#include "dialog/glyphs.h"
#include "dialog/interface_words.h"
#include "dialog/open_dialog_layout.h"
#include "io/detect.h"
#include "io/format_table.h"
#include "io/quorvex_io.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "platform/core/colors.h"
#include "platform/forms.h"
#include "platform/std_controls.h"
#include "raster/settings.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;
namespace layout = qvdialoglayout;

namespace {

// Places a control at bounds, moved by (dx, dy) and grown by (dw, dh).
void SetBoundsOf(TControl* control, const TQVControlBounds& bounds, int32_t dx = 0, int32_t dy = 0,
                 int32_t dw = 0, int32_t dh = 0) {
  // The offsets add to position and size, so one layout entry can serve all three labels and a
  // larger preview.
  control->SetBounds(bounds.Left + dx, bounds.Top + dy, bounds.Width + dw, bounds.Height + dh);
}

// The preview's background (the global preview settings: button face, solid).
constexpr TColor kPreviewBackground = clBtnFace;
// Extensions previewed frame by frame although no reader says how many frames they hold.
constexpr const char* kAdditionalMultiPageExtensions = "mpg,mpeg,wmv,avi";

// Zoom percentages offered after the Fit entry. Combo item 0 is Fit with value 0, so item i holds
// kZoomValues[i-1].
const int32_t kZoomValues[] = {25, 50, 75, 100, 125, 150, 175, 200, 300, 400};

bool ExtensionInList(const std::string& ext, const std::string& list) {
  if (ext.empty()) return false;
  size_t start = 0;
  // Compares ext with each comma-separated entry exactly. Example: "avi" against
  // "mpg,mpeg,wmv,avi" fails on mpg, mpeg and wmv, then matches the last entry, which runs from 13
  // to 16.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, ext) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A guard that runs its action when the scope ends, also on exceptions.
template <class F>
struct TFinally {
  F action;
  ~TFinally() { action(); }
};
// The deduction guide lets TFinally{lambda} be written without naming the lambda's type.
template <class F>
TFinally(F) -> TFinally<F>;

}  // namespace

// The preview view: a double click opens the full-size preview.
class TQVPreviewView final : public TQuorvexVect {
 public:
  using TQuorvexVect::TQuorvexVect;
  TNotifyEvent OnDblClick;

 protected:
  void DblClick() override {
    if (OnDblClick) OnDblClick(this);
  }
};

// ---------------------------------------------------------------------------
TQVCommonDialog::TQVCommonDialog(TObject* owner) : fOwner(owner), fWindow(std::make_unique<TQVFileDialog>()) {}

TQVCommonDialog::~TQVCommonDialog() = default;

TRect TQVCommonDialog::GetStaticRect() { return fWindow->StaticRect(); }

// ---------------------------------------------------------------------------
TOpenQuorvexDialog::TOpenQuorvexDialog(TObject* owner) : TQVCommonDialog(owner) {
  // The information strip below the file list.
  fInfoPanel = new TPanel(fWindow->BottomPane());
  fInfoPanel->SetName("InfoPanel");
  fInfoPanel->SetBevelOuter(bvNone);
  SetBoundsOf(fInfoPanel, layout::kInfoPanel);
  fInfoLabel1 = new TLabel(fInfoPanel);
  fInfoLabel1->SetName("InfoLabel1");
  SetBoundsOf(fInfoLabel1, layout::kInfoLabel1);
  fInfoLabel2 = new TLabel(fInfoPanel);
  fInfoLabel2->SetName("InfoLabel2");
  SetBoundsOf(fInfoLabel2, layout::kInfoLabel2);
  fAdvancedButton = new TButton(fInfoPanel);
  fAdvancedButton->SetName("AdvancedButton");
  SetBoundsOf(fAdvancedButton, layout::kAdvancedButton);
  fAdvancedButton->SetVisible(false);
  fPreviewCheck = new TCheckBox(fInfoPanel);
  fPreviewCheck->SetName("PreviewCheck");
  SetBoundsOf(fPreviewCheck, layout::kPreviewCheck);
  fPreviewCheck->SetChecked(true);
  // Hidden until Execute shows it.
  fPreviewCheck->SetVisible(false);
  // Unchecking empties the preview; checking reloads it through DoSelectionChange.
  fPreviewCheck->OnClick = [this](TObject*) { PreviewCheckClick(); };

  // The picture pane on the right.
  fPicturePanel = new TPanel(fWindow->SidePane());
  fPicturePanel->SetName("PicturePanel");
  fPicturePanel->SetBevelOuter(bvNone);
  SetBoundsOf(fPicturePanel, layout::kPicturePanel);
  TLabel** labels[] = {&fPicLabel1, &fPicLabel2, &fPicLabel3};
  for (int i = 0; i < 3; ++i) {
    *labels[i] = new TLabel(fPicturePanel);
    (*labels[i])->SetName("PicLabel" + std::to_string(i + 1));
    // Each label sits kPicLabelPitch below the one before it.
    SetBoundsOf(*labels[i], layout::kFirstPicLabel, 0, layout::kPicLabelPitch * i);
  }
  fZoomCombo = new TComboBox(fPicturePanel);
  fZoomCombo->SetName("ZoomCombo");
  SetBoundsOf(fZoomCombo, layout::kZoomCombo);
  fZoomCombo->SetHint("Zoom");
  fZoomCombo->OnChange = [this](TObject*) { SetZoom(); };
  fPreviewButton = new TSpeedButton(fPicturePanel);
  fPreviewButton->SetName("PreviewButton");
  SetBoundsOf(fPreviewButton, layout::kPreviewButton);
  fPreviewButton->SetFlat(true);
  fPreviewButton->SetEnabled(false);
  fPreviewButton->SetGlyph(kGlyphSize, kGlyphSize, PreviewGlyph());
  fPreviewButton->OnClick = [this](TObject*) { ShowFullPreview(); };
  fPlayButton = new TSpeedButton(fPicturePanel);
  fPlayButton->SetName("PlayButton");
  SetBoundsOf(fPlayButton, layout::kPlayButton);
  fPlayButton->SetFlat(true);
  fPlayButton->SetEnabled(false);
  // A group index with all-up allowed makes the play button a toggle that can be raised again.
  // PlayButtonClick reads its Down state.
  fPlayButton->SetGroupIndex(1);
  fPlayButton->SetAllowAllUp(true);
  fPlayButton->SetGlyph(kGlyphSize, kGlyphSize, PlayGlyph());
  fPlayButton->OnClick = [this](TObject*) { PlayButtonClick(); };

  auto* view = new TQVPreviewView(fPicturePanel);
  view->OnDblClick = [this](TObject*) { ShowFullPreview(); };
  fView = view;
  fView->SetName("QuorvexView");
  SetBoundsOf(fView, layout::kPreview);
  fView->SetMouseInteract(TQVMouseInteract{miScroll});
  fView->SetBackground(kPreviewBackground);
  fView->BackgroundStyle = qvbsSolid;
  fView->SetBorderStyle(bsSingle);
  fView->SetCenter(true);
  fView->ZoomFilter = QVGlobalSettings().DefaultResampleFilter;
  fView->DelayZoomFilter = false;
  fView->EnableAlphaChannel = true;
  // The view's load progress drives the bar that LoadPreview shows over the view.
  fView->OnProgress = [this](TObject*, int32_t percentage) { fProgressBar->SetPosition(percentage); };

  fMView = new TQVFrameStrip(fPicturePanel);
  fMView->SetName("QuorvexMView");
  // Takes the same bounds as the view; LoadPreview and ClearPreview keep only one of the two
  // visible.
  SetBoundsOf(fMView, layout::kPreview);
  fMView->SetVisible(false);
  fMView->Background = kPreviewBackground;
  fMView->OnSelectFrame = [this](TObject*) { MultiFrameSelected(); };

  fProgressBar = new TProgressBar(fPicturePanel);
  fProgressBar->SetName("ProgressBar");
  fProgressBar->SetRange(0, 100);
  SetBoundsOf(fProgressBar, layout::kProgressBar);
  fProgressBar->SetVisible(false);

  fWindow->OnInitDone = [this](TObject*) { DoShow(); };
  fWindow->OnSelectionChange = [this](TObject*) { DoSelectionChange(); };
  fWindow->OnFolderChange = [this](TObject*) {
    if (OnFolderChange) OnFolderChange(this);
  };
  fWindow->OnTypeChange = [this](TObject*) {
    FilterIndex = fWindow->FilterIndex;
    // The new filter's first pattern without "*" becomes the default extension.
    const auto pairs = SplitDialogFilter(fWindow->Filter);
    if (FilterIndex >= 1 && FilterIndex <= static_cast<int32_t>(pairs.size())) {
      std::string first = pairs[size_t(FilterIndex - 1)].second;
      // Example: "*.jpg;*.jpeg" becomes "*.jpg", then ".jpg", then "jpg". "*.*" ends up empty and
      // leaves DefaultExt unchanged.
      first = first.substr(0, first.find(';'));
      first.erase(std::remove(first.begin(), first.end(), '*'), first.end());
      if (!first.empty() && first[0] == '.') first.erase(0, 1);
      if (first != "." && !first.empty()) fWindow->DefaultExt = first;
    }
    if (OnTypeChange) OnTypeChange(this);
  };
  fWindow->OnCanClose = [this](TObject*) {
    bool canClose = true;
    if (OnCanClose) OnCanClose(this, canClose);
    // Files is emptied only when closing is allowed; DoExecute reads the chosen files from the
    // window afterwards.
    if (canClose) Files.clear();
    return canClose;
  };
}

TOpenQuorvexDialog::~TOpenQuorvexDialog() {
  if (fMView) fMView->SetPlaying(false);
}

void TOpenQuorvexDialog::SetAlwaysAnimate(bool value) {
  fAlwaysAnimate = value;
  // Always animating implies showing every frame. Turning it off leaves ShowAllFrames as it was.
  if (value) ShowAllFrames = true;
}

TResampleFilter TOpenQuorvexDialog::ZoomFilter() const { return fView->ZoomFilter; }
void TOpenQuorvexDialog::SetZoomFilter(TResampleFilter filter) { fView->ZoomFilter = filter; }

std::string TOpenQuorvexDialog::BuildFilterStr(TIOFileType LimitToType, bool) {
  // The multi-frame restriction concerns save dialogs only.
  return QVBuildOpenFilter(LimitToType, ShowFormats, ExtendedFilters);
}

int32_t TOpenQuorvexDialog::FileTypeToFilterIndex(TIOFileType fileType) {
  return QVFilterIndexOfFileType(Filter, fileType);
}

int32_t TOpenQuorvexDialog::FileExtToFilterIndex(const std::string& ext) {
  return QVFilterIndexOfExt(Filter, ext);
}

void TOpenQuorvexDialog::ApplyPreviewSize() {
  int32_t extraW = 0, extraH = 0;
  // Tall and Large add height, and Large also adds width. The view, strip, labels and side pane
  // all grow by the same amounts.
  if (PreviewSize == qvspTall || PreviewSize == qvspLarge) extraH = layout::kTallPreviewExtraHeight;
  if (PreviewSize == qvspLarge) extraW = layout::kLargePreviewExtraWidth;
  SetBoundsOf(fView, layout::kPreview, 0, 0, extraW, extraH);
  SetBoundsOf(fMView, layout::kPreview, 0, 0, extraW, extraH);
  TLabel* labels[] = {fPicLabel1, fPicLabel2, fPicLabel3};
  for (int i = 0; i < 3; ++i)
    SetBoundsOf(labels[i], layout::kFirstPicLabel, 0, layout::kPicLabelPitch * i + extraH, extraW);
  fWindow->SetPaneSizes(layout::kSidePaneWidth + extraW, layout::kSidePaneHeight + extraH,
                        layout::kBottomPaneHeight);
}

// ---------------------------------------------------------------------------
bool TOpenQuorvexDialog::Execute() {
  // The create handler runs before layout and captions. The guard runs the destroy handler on
  // every exit from Execute, exceptions included.
  if (OnCreateCustomControls) OnCreateCustomControls(this);
  TFinally finish{[this] {
    if (OnDestroyCustomControls) OnDestroyCustomControls(this);
  }};
  ApplyPreviewSize();
  // Word 0 is the preview caption, 87 the animate hint and 45 the advanced caption; an index
  // missing from the table would give an empty text.
  fPreviewCheck->SetCaption(QVWord(0));
  fPreviewButton->SetHint(QVWord(0));
  fPlayButton->SetHint(QVWord(87));
  fAdvancedButton->SetCaption(QVWord(45) + "...");
  fPreviewCheck->SetVisible(true);
  // With AutoSetFilter on, the filter is rebuilt from the limiting type, replacing any Filter set
  // before.
  if (AutoSetFilter) Filter = BuildFilterStr(AutoSetFilterFileType, false);
  return DoExecute();
}

bool TOpenQuorvexDialog::DoExecute() {
  // Hidden when always animating, because LoadPreview then starts playback for animated files by
  // itself.
  fPlayButton->SetVisible(!fAlwaysAnimate);
  SelectedFrame = 0;
  Files.clear();

  TQVFileDialog& w = *fWindow;
  w.Title = Title;
  w.InitialDir = InitialDir;
  w.FileName = FileName;
  w.Filter = Filter;
  w.MultiSelect = Options.Contains(ofAllowMultiSelect);
  w.ShowPlaces = ShowPlacesBar;
  switch (FileListViewMode) {
    case qvlvDefault: w.ListMode = TQVFileDialog::lmDefault; break;
    case qvlvDetails: w.ListMode = TQVFileDialog::lmDetails; break;
    default: w.ListMode = TQVFileDialog::lmList; break;
  }

  // The index is chosen in order, each later rule winning: first FilterIndex, then the filter
  // matching FileName's extension, then the filter for FilterDefault. Example: FilterIndex 3 with
  // "a.png", whose extension matches filter 2, and no FilterDefault gives 2.
  int32_t index = FilterIndex;
  if (!FileName.empty()) {
    const int32_t byExt = FileExtToFilterIndex(QVExtractFileExtW(FileName, false));
    if (byExt > 0) index = byExt;
  }
  if (FilterDefault > 0 &&
      (FileName.empty() || QVFilenameToFileFormat(FileName) == FilterDefault)) {
    const int32_t byType = FileTypeToFilterIndex(FilterDefault);
    if (byType > 0) index = byType;
  }
  if (index <= 0) index = 1;
  w.FilterIndex = index;

  std::string defaultExt = DefaultExt;
  if (defaultExt.empty()) {
    const auto pairs = SplitDialogFilter(Filter);
    // Without DefaultExt, the chosen filter's first pattern supplies it: "*.tif;*.tiff" gives
    // "tif", while "*.*" still holds a star and gives none.
    if (index <= static_cast<int32_t>(pairs.size())) {
      std::string first = pairs[size_t(index - 1)].second;
      first = first.substr(0, first.find(';'));
      const size_t dot = first.find('.');
      if (dot != std::string::npos) first = first.substr(dot + 1);
      if (first.find('*') == std::string::npos) defaultExt = first;
    }
  }
  w.DefaultExt = defaultExt;

  const bool ok = w.Execute();
  // DoClose runs after every run of the window, whether or not a file was chosen, and stops
  // playback and drops the preview.
  DoClose();
  if (!ok) return false;
  Files = w.Files();
  // The first chosen file becomes FileName; an empty list makes DoExecute return false.
  FileName = Files.empty() ? std::string() : Files.front();
  FilterIndex = w.FilterIndex;
  if (!FileName.empty()) {
    const std::string ext = QVExtractFileExtW(FileName, false);
    const std::string wanted = DefaultExt.empty() ? defaultExt : DefaultExt;
    // Set when the chosen extension differs from the expected one, which is DefaultExt if given,
    // else the one derived above. Cleared when either of the two is empty.
    if (!ext.empty() && !wanted.empty() && ext != wanted) Options.Include(ofExtensionDifferent);
    else Options.Exclude(ofExtensionDifferent);
  }
  return !FileName.empty();
}

void TOpenQuorvexDialog::DoShow() {
  // The picture pane fills the area right of the platform's controls.
  TWinControl* side = fWindow->SidePane();
  const int32_t labelsBottom = fPicLabel3->Top() + fPicLabel3->Height();
  // The panel is at least tall enough for the third label plus its margin, even when the side pane
  // is shorter.
  fPicturePanel->SetBounds(0, 0, side->Width(), std::max(side->Height(), labelsBottom + layout::kPicLabelsMargin));

  fZoomCombo->Clear();
  // Item 0 is Fit with value 0, which SetZoom treats as auto-fit.
  fZoomCombo->AddItem(QVWord(145), 0);
  for (int32_t zoom : kZoomValues) fZoomCombo->AddItem(std::to_string(zoom) + "%", zoom);
  fZoomCombo->SetItemIndex(0);
  fView->SetBackground(kPreviewBackground);
  fView->SetCenter(true);
  fPlayButton->SetDown(false);
  fPlayButton->SetEnabled(false);
  fMView->SetPlaying(false);

  if (ExtendedLayout) {
    TWinControl* bottom = fWindow->BottomPane();
    fInfoPanel->SetBounds(0, 0, bottom->Width(), bottom->Height());
  } else {
    // Without the extended layout, the labels and zoom box stay hidden and the info panel keeps
    // its constructor bounds.
    for (TLabel* label : {fPicLabel1, fPicLabel2, fPicLabel3}) label->SetVisible(false);
    fZoomCombo->SetVisible(false);
  }
  if (OnShow) OnShow(this);
}

void TOpenQuorvexDialog::DoSelectionChange() {
  // A call that arrives while one is running returns at once. The guard resets the flag however
  // this one ends.
  if (fInSelectionChange) return;
  fInSelectionChange = true;
  TFinally leave{[this] { fInSelectionChange = false; }};
  // Any zoom other than Fit asks for a full-size load.
  const bool fullSizeNeeded = fZoomCombo->ItemIndex() > 0;
  if (!LoadPreview(fullSizeNeeded)) ClearPreview();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenQuorvexDialog::ClearPreview() {
  ShowIOParams(nullptr);
  fPreviewButton->SetEnabled(false);
  fZoomCombo->SetEnabled(false);
  fPlayButton->SetEnabled(false);
  fMView->Clear();
  fMView->SetVisible(false);
  fView->SetVisible(true);
  fView->LayersClear();
  // The view is left holding a single pixel in the background colour.
  fView->QVBitmap()->Allocate(1, 1, qv24RGB);
  fView->QVBitmap()->Fill(static_cast<double>(ColorToRGB(kPreviewBackground)));
  fView->Update();
  fFrames = 0;
  // An empty fPreviewFile stops SetZoom from reloading and makes ShowFullPreview return at once.
  fPreviewFile.clear();
  fMultiFrame = false;
}

int32_t TOpenQuorvexDialog::MultiFrameCount(const std::string& fileName, TIOFileType fileType) {
  // A result of 0 means the file is previewed as a single image.
  if (!ShowAllFrames) return 0;
  const std::string ext = QVExtractFileExtW(fileName, false);
  const bool listed = ExtensionInList(ext, kAdditionalMultiPageExtensions);
  // The strip's selection reads each frame's parameters for the lines through this component.
  if (!fFrameIO) fFrameIO = std::make_unique<TQuorvexIO>();
  const TQVPreviewTraits& traits = QVPreviewTraitsOf(fileType);
  // A format-specific counter wins; a count of one frame is treated as none.
  if (traits.CountFrames != nullptr) {
    TFileStream file(fileName, TFileStream::fmOpenRead);
    const int32_t count = traits.CountFrames(file);
    return count > 1 ? count : 0;
  }
  // Without a counter, the header is read only for listed extensions and for formats that have
  // frames.
  if (!listed && !traits.HasFrames) return 0;
  fFrameIO->Params().SetImageIndex(0);
  if (!fFrameIO->ParamsFromFile(fileName, fileType)) return 0;
  const int32_t count = fFrameIO->Params().ImageCount();
  // Listed extensions always use the strip: a count of 0 or 1 still gives 1.
  if (listed) return std::max(count, 1);
  return count > 1 ? count : 0;
}

bool TOpenQuorvexDialog::LoadPreview(bool FullSize) {
  const std::string path = fWindow->CurrentPath();
  std::error_code error;
  // The error_code overloads keep the filesystem calls from throwing; any error makes the path
  // invalid.
  const bool valid = !path.empty() && fs::exists(path, error) && !error;
  fPreviewButton->SetEnabled(valid);
  if (!valid) return false;
  // Directories and other paths that are not regular files report size 0.
  fFileSize = fs::is_regular_file(path, error) ? static_cast<int64_t>(fs::file_size(path, error)) : 0;
  if (error) fFileSize = 0;
  // Stays true on the header-only and multi-frame paths, so SetZoom does not reload for them.
  fFullSize = true;
  fPreviewFile = path;
  fMultiFrame = false;

  TQuorvexIO& io = *fView->IO();
  io.AutoAdjustDPI = AutoAdjustDPI;
  io.FilteredAdjustDPI = FilteredAdjustDPI;
  if (!fPreviewCheck->Checked()) {
    // Only the header: the lines still say what the file is.
    if (OnPreviewFile) OnPreviewFile(this, fView, 1, path);
    else io.ParamsFromFile(path, false);
    // A header-only preview counts as one frame.
    fFrames = 1;
    ShowIOParams(io.Params().FileType != ioUnknown ? &io.Params() : nullptr);
    return true;
  }

  bool result = false;
  // The guard restores the cursor and hides the progress bar on every exit, exceptions included.
  SetScreenCursor(crHourGlass);
  TFinally restore{[this] {
    SetScreenCursor(crDefault);
    fProgressBar->SetVisible(false);
  }};
  try {
    fMView->Clear();
    fMView->SetVisible(false);
    fView->SetVisible(true);
    fPlayButton->SetDown(false);
    TIOFileType type = ioUnknown;
    try {
      // A detection failure is treated as an unknown type.
      type = FindFileFormat(path, ffContentOnly);
    } catch (...) {
      type = ioUnknown;
    }
    fPreviewType = type;
    const int32_t frameCount = MultiFrameCount(path, type);
    if (frameCount > 0) {
      // Every frame as a thumbnail, read when first drawn.
      fMultiFrame = true;
      fView->SetVisible(false);
      ShowThumbnails();
      fMView->SetVisible(true);
      fPlayButton->SetEnabled(true);
      if (OnPreviewFile) {
        // The handler fills the strip itself.
        OnPreviewFile(this, fMView, 0, path);
      } else {
        const TIOFileType frameType = type;
        // One component for the whole strip: it keeps an animation's canvas, so frames read
        // in order cost one decode each.
        auto reader = std::make_shared<TQuorvexIO>();
        // The loader captures path, type and the shared reader by value, so it stays usable after
        // LoadPreview returns. The bitmap is attached to the reader only during each load.
        fMView->SetFrames(frameCount, [path, frameType, reader](int32_t index, TQVBitmap& frame) {
          reader->SetAttachedQVBitmap(&frame);
          reader->Params().SetImageIndex(index);
          const bool loaded = reader->LoadFromFile(path, frameType);
          reader->SetAttachedQVBitmap(nullptr);
          return loaded;
        });
      }
      fFrames = frameCount;
      fPreviewButton->SetEnabled(true);
      // Selecting frame 0 fires MultiFrameSelected, which fills the labels from that frame's
      // header.
      fMView->SetSelectedFrame(0);
      // Playback starts by itself only for formats marked animated. The button is pressed first
      // because PlayButtonClick reads its state.
      if (fAlwaysAnimate && QVPreviewTraitsOf(type).Animated) {
        fPlayButton->SetDown(true);
        PlayButtonClick();
      }
      result = true;
    } else {
      fPlayButton->SetEnabled(false);
      TIOParams& params = io.Params();
      // The wanted size, in the screen's own pixels: the screen for a full-size preview, else
      // the view.
      params.Width = FullSize ? fView->DeviceLength(GetSystemMetrics(SM_CXSCREEN)) : fView->FullWidth();
      params.Height = FullSize ? fView->DeviceLength(GetSystemMetrics(SM_CYSCREEN)) : fView->FullHeight();
      params.JPEG_Scale = ioJPEG_AUTOCALC;
      // The EXIF thumbnail is asked for only for the small preview.
      params.JPEG_GetExifThumbnail = GetExifThumbnail && !FullSize;
      params.SetImageIndex(0);
      // Stays false unless the finished load shows that the whole image was read.
      fFullSize = false;
      // The load's progress shows across the middle of the view.
      const int32_t barHeight = layout::kProgressBar.Height;
      fProgressBar->SetBounds(fView->Left(), fView->Top() + (fView->Height() - barHeight) / 2, fView->Width(),
                              barHeight);
      fProgressBar->SetPosition(0);
      fProgressBar->SetVisible(true);
      fView->LayersClear();
      bool loaded = true;
      if (OnPreviewFile) OnPreviewFile(this, fView, 0, path);
      else loaded = io.LoadFromFileAuto(path);
      // A load done by the handler counts as loaded. A failed or aborted load leaves result false,
      // and DoSelectionChange then calls ClearPreview.
      if (loaded && !io.Aborting()) {
        const TQVPreviewTraits& traits = QVPreviewTraitsOf(params.FileType);
        // Example: a format with frames that reports 0 images still shows 1 frame.
        fFrames = traits.HasFrames ? std::max(params.ImageCount(), 1) : 1;
        // Only readers that scale while decoding deliver less than the whole image.
        fFullSize = traits.ReadReduced == nullptr || !traits.ReadReduced(params);
        ShowIOParams(&params);
        fPreviewButton->SetEnabled(true);
        result = true;
      }
    }
    if (result) {
      // The zoom box becomes usable, and the current zoom choice is applied to the new picture.
      fZoomCombo->SetEnabled(true);
      SetZoom();
    }
  } catch (...) {
    // Any exception while loading gives false, so DoSelectionChange empties the preview.
    result = false;
  }
  return result;
}

void TOpenQuorvexDialog::SetZoom() {
  const int32_t item = fZoomCombo->ItemIndex();
  // Fit (item 0), or no selection, turns on auto-fit without reloading.
  if (item <= 0) {
    fView->SetAutoFit(true);
    fView->Update();
    return;
  }
  fView->LockPaint();
  TFinally unlock{[this] { fView->UnLockPaint(); }};
  // A fixed zoom needs the whole image, so a reduced single-image preview is first loaded again at
  // full size. Painting stays locked until the new zoom is set.
  if (!fFullSize && !fMultiFrame && !fPreviewFile.empty()) LoadPreview(true);
  fView->SetAutoFit(false);
  // The item's value is the percentage, e.g. 150 for "150%".
  fView->SetZoom(static_cast<double>(fZoomCombo->ItemValue(item)));
}

void TOpenQuorvexDialog::ShowIOParams(const TIOParams* params) {
  if (params == nullptr) {
    for (TLabel* label : {fPicLabel1, fPicLabel2, fPicLabel3, fInfoLabel1, fInfoLabel2}) label->SetCaption("");
    return;
  }
  // The texts use fFrames and fFileSize, so both must be set before this call, as LoadPreview
  // does.
  const TQVPreviewTexts texts = QVPreviewTexts(*params, fFrames, fFileSize);
  fPicLabel2->SetCaption(texts.Size);
  fPicLabel3->SetCaption(texts.Sizes);
  fPicLabel1->SetCaption(texts.Format);
  // The info lines carry these texts only in a dialog without the preview pane.
  fInfoLabel1->SetCaption("");
  fInfoLabel2->SetCaption("");
}

void TOpenQuorvexDialog::MultiFrameSelected() {
  // SelectedFrame follows the strip even while playing; QVExecuteOpenQuorvexDialog passes it on.
  // The header is re-read only when not playing.
  SelectedFrame = std::max(fMView->SelectedFrame(), 0);
  if (!fFrameIO || fPreviewFile.empty() || fMView->Playing()) return;
  // Reads only the selected frame's parameters, for the labels.
  fFrameIO->Params().SetImageIndex(SelectedFrame);
  if (fFrameIO->ParamsFromFile(fPreviewFile, fPreviewType)) ShowIOParams(&fFrameIO->Params());
}

void TOpenQuorvexDialog::PreviewCheckClick() {
  if (fPreviewCheck->Checked()) {
    DoSelectionChange();
    return;
  }
  ShowIOParams(nullptr);
  fView->LayersClear();
  fView->QVBitmap()->Allocate(1, 1, qv24RGB);
  fView->QVBitmap()->Fill(static_cast<double>(ColorToRGB(kPreviewBackground)));
  fView->SetVisible(true);
  fView->SetAutoFit(false);
  fView->SetZoom(100);
  fMView->Clear();
  fMView->SetVisible(false);
  fPreviewButton->SetEnabled(false);
  fZoomCombo->SetEnabled(false);
}

void TOpenQuorvexDialog::ShowThumbnails() {
  fMView->ThumbWidth = layout::kThumbWidth;
  fMView->ThumbHeight = layout::kThumbHeight;
  fMView->ThumbBorder = layout::kThumbBorder;
}

void TOpenQuorvexDialog::PlayButtonClick() {
  // Playing needs both a pressed button and a strip on show. The preview button stays disabled
  // while playing.
  const bool play = fPlayButton->Down() && fMultiFrame;
  fPreviewButton->SetEnabled(!play && !fPreviewFile.empty());
  if (play) {
    // One frame fills the view while playing.
    fMView->ThumbWidth = std::max(1, fMView->Width() - 2 * GetSystemMetrics(SM_CXEDGE));
    fMView->ThumbHeight = std::max(1, fMView->Height() - 2 * GetSystemMetrics(SM_CYEDGE));
    fMView->ThumbBorder = 0;
  } else {
    ShowThumbnails();
  }
  fMView->SetPlaying(play);
  // Reselecting the same frame scrolls it into view at the new cell size and repaints. When not
  // playing, it also refreshes the labels through MultiFrameSelected.
  fMView->SetSelectedFrame(fMView->SelectedFrame());
  if (!play) MultiFrameSelected();
}

void TOpenQuorvexDialog::DoClose() {
  fMView->SetPlaying(false);
  fMView->Clear();
  fView->LayersClear();
  // The OnClose handler comes after the preview has been released.
  if (OnClose) OnClose(this);
}

// ---------------------------------------------------------------------------
void TOpenQuorvexDialog::ShowFullPreview() {
  if (fPreviewFile.empty()) return;
  TQVBitmap image;
  if (fMultiFrame) {
    // In multi-frame mode, the selected frame is used, either already loaded by the strip or
    // loaded now.
    TQVBitmap* frame = fMView->Frame(std::max(fMView->SelectedFrame(), 0));
    if (frame == nullptr) return;
    image.Assign(frame);
  } else {
    // In single-image mode, a reduced preview is reloaded at full size before it is copied.
    if (!fFullSize) LoadPreview(true);
    if (fView->QVBitmap()->IsEmpty()) return;
    image.Assign(fView->QVBitmap());
  }
  // The form lives on the stack, and ShowModal returns when the window is closed.
  TForm form;
  form.SetName("PreviewForm");
  form.SetCaption(fPreviewFile);
  form.ToolWindow = true;
  form.CloseOnEscape = true;
  form.CenterOnScreen = true;
  auto* view = new TQuorvexVect(&form);
  view->SetAlign(alClient);
  view->SetMouseInteract(TQVMouseInteract{miZoom, miScroll});
  view->SetScrollBars(ssBoth);
  view->SetCenter(true);
  view->EnableAlphaChannel = true;
  view->SetBackground(kPreviewBackground);
  view->QVBitmap()->Assign(&image);
  view->Update();
  // Per direction, the window in logical pixels: the smallest window for a small image; for
  // an image smaller than the screen, as many as cover the image's pixels on the screen (one
  // image pixel per device pixel); else a share of the screen.
  auto side = [view](int32_t image, int32_t screen) {
    if (image <= view->DeviceLength(layout::kFullPreviewMinSide)) return layout::kFullPreviewMinSide;
    if (image < view->DeviceLength(screen)) return view->LogicalCover(image);
    // Example: an image at least as wide as the screen in device pixels gets the screen width
    // times kFullPreviewScreenShare, rounded.
    return static_cast<int32_t>(std::lround(screen * layout::kFullPreviewScreenShare));
  };
  form.SetBounds(0, 0, side(image.Width(), GetSystemMetrics(SM_CXSCREEN)),
                 side(image.Height(), GetSystemMetrics(SM_CYSCREEN)));
  form.ShowModal();
}

// ---------------------------------------------------------------------------
std::string QVExecuteOpenQuorvexDialog(TQuorvexIO& io, const std::string& InitialDir,
                                       const std::string& InitialFileName, bool AlwaysAnimate,
                                       int32_t FilterIndex, const std::string& ExtendedFilters,
                                       const std::string& Title, const std::string& Filter,
                                       TIOFileType DefaultFilter, TIOFileType LimitToFileType) {
  std::string result;
  // Lives for this call only (also when it fails).
  auto dialog = std::make_unique<TOpenQuorvexDialog>(&io);
  dialog->InitialDir = InitialDir;
  dialog->FileName = InitialFileName;
  dialog->SetAlwaysAnimate(AlwaysAnimate);
  dialog->Options.Include(ofEnableSizing);
  // A given Filter turns AutoSetFilter off so that Execute keeps it. An empty one lets Execute
  // build the filter from LimitToFileType.
  if (!Filter.empty()) {
    dialog->AutoSetFilter = false;
    dialog->Filter = Filter;
  }
  dialog->AutoSetFilterFileType = LimitToFileType;
  dialog->PreviewBorderStyle = qvpsSoftShadow;
  dialog->FilterDefault = DefaultFilter;
  dialog->FilterIndex = FilterIndex;
  // The DPI options come from the caller's component and reach the preview loads in LoadPreview.
  dialog->AutoAdjustDPI = io.AutoAdjustDPI;
  dialog->FilteredAdjustDPI = io.FilteredAdjustDPI;
  dialog->ExtendedFilters = ExtendedFilters;
  if (!Title.empty()) dialog->Title = Title;
  if (dialog->Execute()) {
    // The chosen frame index is written into the caller's component parameters.
    io.Params().SetImageIndex(dialog->SelectedFrame);
    result = dialog->FileNameW();
  }
  // Empty when the dialog was cancelled or no file was chosen.
  return result;
}
