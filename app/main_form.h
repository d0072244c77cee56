// The program's one window: a panel on the left with "Open Image", the two free-rotation
// toggles and "Save Layers", and the layered view filling the rest. All image and layer state
// lives in the view; the handlers only turn clicks into calls on it. Which layers file the
// layers belong to, and whether they changed since, is the document's (layers_document.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

class TQuorvexVect;
class TLayersDocument;
class TSaveFeedback;

class TForm1 : public TForm {
 public:
  // Builds the window from its description: every control with its properties and
  // handlers. OnCreate (FormCreate) runs afterwards, from TApplication::CreateForm.
  TForm1();
  ~TForm1() override;

  TPanel* Panel1 = nullptr;
  TQuorvexVect* imgview1 = nullptr;
  TButton* Button3 = nullptr;
  TSpeedButton* SpeedButtonB = nullptr;
  TSpeedButton* SpeedButtonA = nullptr;
  TButton* ButtonSaveLayers = nullptr;

  void FormCreate(TObject* Sender);
  void Button3Click(TObject* Sender);
  void SpeedButtonAClick(TObject* Sender);
  void SpeedButtonBClick(TObject* Sender);
  void FormDropFiles(TObject* Sender, const std::vector<std::string>& FileNames);

  // Opens an image with its layers file and fits it, as "Open Image" does after its
  // dialog; a layers file opens on its own. Failures raise, with a message for the user.
  // Unsaved changes are asked about first.
  void OpenFile(const std::string& fileName);

  // --- saving (main_form_save.cpp)
  // "Save Layers" and Ctrl+S: with unsaved changes, saves to the layers file the layers
  // belong to, asking for a name when they belong to none.
  void ButtonSaveLayersClick(TObject* Sender);
  // Ctrl+Shift+S: asks for a name, saves there; later saves go there too.
  bool SaveLayersAs();
  // Writes the layers to fileName; a failure shows one message box and changes nothing
  // (the old file stays whole, the changes stay unsaved). True when saved.
  bool SaveLayersTo(const std::string& fileName);
  // Before the layers shown are replaced or the window closes: with unsaved changes, asks
  // "Save changes to NAME?". True to go on (saved, or not to be saved); false to stop.
  bool QuerySaveChanges();
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  TLayersDocument& Document() { return *fDocument; }
  // Saves of at least this many bytes of layers show a progress window.
  int64_t SaveProgressFromBytes = int64_t{64} << 20;
  // Raised as a save goes on, after what the user sees was brought up to date.
  TProgressEvent OnSaveProgress;
  // What a save in progress shows; null otherwise.
  TSaveFeedback* SaveFeedback() const { return fSaveFeedback.get(); }

 private:
  // Binds the button, the keys and the close question (from the constructor).
  void DescribeSaving();
  // "Save Layers" is enabled exactly while there are unsaved changes.
  void UpdateSaveState();
  // Loads the layers file that belongs to what is opened. Loaded, or missing (a save creates
  // it), the layers shown now belong to it, unchanged; a file there that cannot be read is
  // never written over by a later save, which asks for a name instead.
  void LoadLayersFile(const std::string& fileName);
  // Saves to the document's file, asking for one when there is none.
  bool SaveLayers();

  std::unique_ptr<TLayersDocument> fDocument;
  std::unique_ptr<TSaveFeedback> fSaveFeedback;
};

extern TForm1* Form1;
