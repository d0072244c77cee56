// The program's one window: a panel on the left with "Open Image" and the two free-rotation
// toggles, and the layered view filling the rest. All image and layer state lives in the
// view; the handlers only turn clicks into calls on it.
#pragma once

#include <string>
#include <vector>

#include "platform/forms.h"

class TQuorvexVect;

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

  void FormCreate(TObject* Sender);
  void Button3Click(TObject* Sender);
  void SpeedButtonAClick(TObject* Sender);
  void SpeedButtonBClick(TObject* Sender);
  void FormDropFiles(TObject* Sender, const std::vector<std::string>& FileNames);

  // Opens an image with its layers file and fits it, as "Open Image" does after its
  // dialog; a layers file opens on its own. Failures raise, with a message for the user.
  void OpenFile(const std::string& fileName);
};

extern TForm1* Form1;
