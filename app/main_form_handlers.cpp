// The handlers of the main window.
#include "app/main_form.h"
#include "io/quorvex_io.h"
#include "view/quorvex_vect.h"

void TForm1::FormCreate(TObject*) {
  // BMP files are read with their transparency.
  imgview1->IO()->Params().BMP_HandleTransparency = true;
  // A click anywhere inside a layer's box hits it, transparent pixels included.
  imgview1->SetSelectionOptions(imgview1->SelectionOptions() + qvsoSelectTranspLayers);
  imgview1->SetLayersSync(false);
}

void TForm1::Button3Click(TObject*) {
  // Asked before the dialog: whatever it answers, the road below reloads layers.
  if (!QuerySaveChanges()) return;
  const std::string name = imgview1->IO()->ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1);
  // The result is not examined: a cancelled or failed load keeps the image shown.
  imgview1->IO()->LoadFromFile(name, true);
  // Named after the file the load left in the parameters, not the dialog's answer; a
  // missing layers file raises here and the image stays unfitted.
  LoadLayersFile(imgview1->IO()->Params().FileName + ".lyr");
  imgview1->Fit(true);
}

void TForm1::SpeedButtonAClick(TObject*) {
  imgview1->SetLayersCurrent(0);
  imgview1->SetMouseInteract(SpeedButtonA->Down() ? TQVMouseInteract{miRotateLayers}
                                                  : TQVMouseInteract{});
}

void TForm1::SpeedButtonBClick(TObject*) {
  imgview1->SetLayersCurrent(0);
  // Bake the background layer's pending size, rotation and transparent borders, on every
  // click, raising included.
  imgview1->LayersFixSizes(imgview1->LayersCurrent());
  imgview1->LayersFixRotations(imgview1->LayersCurrent());
  imgview1->LayersFixBorders(imgview1->LayersCurrent());
  // From now on bakes are antialiased and entering rotation crops no borders.
  imgview1->AutoFixRotationBorders = false;
  imgview1->LayersRotationAntialias = true;
  imgview1->LayersRotationUseFilterOnPreview = true;
  imgview1->LayersRotationDelayFilterOnPreview = false;
  imgview1->SetMouseInteract(SpeedButtonB->Down() ? TQVMouseInteract{miRotateLayers}
                                                  : TQVMouseInteract{});
}
