// Keeping the work: "Save Layers" and its keys, saving under another name, and the question
// before unsaved changes would be lost (another picture opened, the window closed).
#include <exception>
#include <filesystem>

#include "app/layers_document.h"
#include "app/main_form.h"
#include "app/save_feedback.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

void TForm1::DescribeSaving() {
  ButtonSaveLayers = new TButton(Panel1);
  ButtonSaveLayers->SetName("ButtonSaveLayers");
  ButtonSaveLayers->SetBounds(16, 304, 153, 25);
  ButtonSaveLayers->SetCaption("Save Layers");
  ButtonSaveLayers->SetTabOrder(1);
  ButtonSaveLayers->OnClick = [this](TObject* sender) { ButtonSaveLayersClick(sender); };
  AddShortCut(ShortCut('S', {ssCtrl}), [this](TObject* sender) { ButtonSaveLayersClick(sender); });
  AddShortCut(ShortCut('S', {ssCtrl, ssShift}), [this](TObject*) { SaveLayersAs(); });
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

  fDocument = std::make_unique<TLayersDocument>(*imgview1);
  imgview1->OnLayersChange = [this](TObject*) { UpdateSaveState(); };
  UpdateSaveState();
}

void TForm1::UpdateSaveState() {
  if (ButtonSaveLayers != nullptr && fDocument) ButtonSaveLayers->SetEnabled(fDocument->Modified());
}

void TForm1::LoadLayersFile(const std::string& fileName) {
  // ".lyr" alone is the layers file of no picture (nothing was opened yet).
  const bool named = fs::path(fileName).filename() != ".lyr";
  const std::string fullName = named ? QVExpandFileName(fileName) : std::string();
  try {
    imgview1->LayersLoadFromFile(fileName);
  } catch (...) {
    std::error_code error;
    const bool unreadable = named && (fs::exists(fullName, error) || error);
    fDocument->Opened(unreadable ? std::string() : fullName);
    UpdateSaveState();
    throw;
  }
  fDocument->Opened(fullName);
  UpdateSaveState();
}

void TForm1::ButtonSaveLayersClick(TObject*) {
  UpdateSaveState();
  if (fDocument->Modified()) SaveLayers();
}

bool TForm1::SaveLayers() {
  if (fDocument->FileName().empty()) return SaveLayersAs();
  return SaveLayersTo(fDocument->FileName());
}

bool TForm1::SaveLayersAs() {
  if (fSaveFeedback) return false;
  TQVFileDialog dialog;
  dialog.ForSave = true;
  dialog.Title = "Save Layers As";
  dialog.Filter = "Layers files (*.lyr)|*.lyr";
  dialog.DefaultExt = "lyr";
  dialog.FileName = fDocument->FileName();
  if (!dialog.Execute()) return false;
  return SaveLayersTo(dialog.FileName);
}

bool TForm1::SaveLayersTo(const std::string& fileName) {
  // One save at a time: the window takes no input while a save runs, but a key may wait.
  if (fSaveFeedback) return false;
  const std::string fullName = QVExpandFileName(fileName);
  try {
    const bool large = imgview1->LayersRawSize() >= SaveProgressFromBytes;
    fSaveFeedback = std::make_unique<TSaveFeedback>(
        this, *imgview1, fs::path(fullName).filename().string(), large,
        [this](TObject* sender, int32_t percent) {
          if (OnSaveProgress) OnSaveProgress(sender, percent);
        });
    fSaveFeedback->Present();
    imgview1->LayersSaveToFile(fileName, kLayersStoreZlib);
    fSaveFeedback.reset();
  } catch (...) {
    fSaveFeedback.reset();
    // Nothing was replaced and nothing is marked saved: the box says why.
    Application->HandleException(std::current_exception());
    return false;
  }
  fDocument->Saved(fullName);
  UpdateSaveState();
  return true;
}

bool TForm1::QuerySaveChanges() {
  // Nothing replaces the layers while they are being written.
  if (fSaveFeedback) return false;
  if (!fDocument->Modified()) return true;
  const int32_t answer = MessageBox("Save changes to " + fDocument->DisplayName() + "?",
                                    Application->Title(), MB_SAVEDONTSAVECANCEL | MB_ICONWARNING);
  if (answer == IDYES) return SaveLayers();
  return answer == IDNO;
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = QuerySaveChanges();
}
