// The description of the main window: controls, their properties and handler bindings.
#include "app/layers_document.h"
#include "app/main_form.h"
#include "app/save_feedback.h"
#include "view/quorvex_vect.h"

TForm1* Form1 = nullptr;

namespace {

// Tahoma 8 points at 96 pixels per inch, default character set, window-text colour.
TFont FormFont() {
  TFont font;
  font.Name = "Tahoma";
  font.Height = -11;
  font.Color = clWindowText;
  font.Style = {};
  return font;
}

void DescribeSpeedButton(TSpeedButton* button, const char* name, int32_t top, const char* caption) {
  button->SetName(name);
  button->SetBounds(16, top, 153, 41);
  button->SetCaption(caption);
  // Same non-zero group and all-up allowed: the two buttons are exclusive toggles.
  button->SetGroupIndex(-1);
  button->SetAllowAllUp(true);
  button->SetFont(FormFont());
  button->BiDiMode = bdLeftToRight;
  button->ParentBiDiMode = false;
  button->ShowHint = false;
  button->ParentShowHint = false;
}

}  // namespace

TForm1::TForm1() {
  SetName("Form1");
  SetBounds(0, 0, 985, 711);
  SetCaption("Form1");
  SetColor(clBtnFace);
  SetFont(FormFont());
  SetWindowState(wsMaximized);
  PixelsPerInch = 96;
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  // Image files dropped from the desktop open as if named on the command line.
  SetAcceptFiles(true);
  OnDropFiles = [this](TObject* sender, const std::vector<std::string>& names) {
    FormDropFiles(sender, names);
  };

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetBounds(0, 0, 185, 711);
  Panel1->SetAlign(alLeft);
  Panel1->SetTabOrder(0);

  Button3 = new TButton(Panel1);
  Button3->SetName("Button3");
  Button3->SetBounds(16, 16, 153, 25);
  Button3->SetCaption("Open Image");
  Button3->SetTabOrder(0);
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };

  SpeedButtonA = new TSpeedButton(Panel1);
  DescribeSpeedButton(SpeedButtonA, "SpeedButtonA", 112, "Free Rotate A");
  SpeedButtonA->OnClick = [this](TObject* sender) { SpeedButtonAClick(sender); };

  SpeedButtonB = new TSpeedButton(Panel1);
  DescribeSpeedButton(SpeedButtonB, "SpeedButtonB", 208, "Free Rotate B");
  SpeedButtonB->OnClick = [this](TObject* sender) { SpeedButtonBClick(sender); };

  // The view is created with its defaults (its working bitmap sized to it and filled with
  // the background colour), then takes the listed properties. ParentCtl3D is False: the
  // view keeps its own Ctl3D (True, a sunken edge) whatever the form's.
  imgview1 = new TQuorvexVect(this);
  // While the description is read, sizing the view sizes its working bitmap too.
  imgview1->BeginLoading();
  imgview1->SetName("imgview1");
  imgview1->SetBounds(185, 0, 800, 711);
  imgview1->SetAlign(alClient);
  imgview1->SetTabOrder(1);
  imgview1->SetBackground(clBtnFace);
  imgview1->SetLegacyBitmap(true);
  imgview1->EnableInteractionHints = true;
  imgview1->Loaded();

  DescribeSaving();
}

TForm1::~TForm1() {
  // The view outlives the document it reports to (the controls go with the base class).
  if (imgview1 != nullptr) imgview1->OnLayersChange = nullptr;
  if (Form1 == this) Form1 = nullptr;
}
