// Opening files: a picture with its layers file ("Open Image" after its dialog, a file named
// on the command line or dropped on the window), or a layers file on its own. The reads run
// on the cores while the window stays alive (open_road.h); once they are done they are put
// in place in the order of the sequential road, so the window ends exactly as that road
// leaves it. Another file opened meanwhile, or the window closed, cancels what is loading.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/main_form.h"
#include "app/open_road.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

// The window puts a file opened at start-up in place once it is on screen (the fit depends
// on the view's final size), or after this long at the latest.
constexpr auto kScreenWait = std::chrono::seconds(2);

bool IsLayersFileName(const std::string& fileName) {
  const fs::path extension = fs::path(fileName).extension();
  std::string lower = extension.string();
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == ".lyr";
}

// A path that names nothing, a folder or a file we may not read fails here, with the
// message opening it on the road of "Open Image" gives, whatever its extension.
void CheckOpenable(const std::string& fileName) {
  TFileStream probe(fileName, TFileStream::fmOpenRead);
}

}  // namespace

void TForm1::OpenFile(const std::string& fileName, bool whenOnScreen) {
  CheckOpenable(fileName);
  // An opening under way was asked about when it began.
  if (!Opening() && !QuerySaveChanges()) return;
  if (IsLayersFileName(fileName)) {
    // A layers file holds every layer, the background included: it opens on its own.
    TOpenPlan plan;
    plan.readsPicture = false;
    plan.layersName = fileName;
    TOpenRoad road(*imgview1, plan);
    if (!RunOpenRoad(road, whenOnScreen)) return;
    LoadLayersFile(fileName, &road);
    imgview1->Fit(true);
    return;
  }
  OpenPicture(fileName, true, whenOnScreen);
}

void TForm1::OpenPicture(const std::string& fileName, bool raiseOnFailure, bool whenOnScreen) {
  TOpenPlan plan;
  plan.pictureName = fileName;
  // The layers file is named after the file the load leaves in the parameters: this one, or
  // the one before when there is none.
  plan.layersName = (fileName.empty() ? imgview1->IO()->Params().FileName : fileName) + ".lyr";
  // A reduced picture covers half the view's size: before the window is on screen, half the
  // screen's, which a maximised window nearly fills.
  plan.wantedWidth = (Exposed() ? imgview1->GetClientWidth() : GetSystemMetrics(SM_CXSCREEN)) / 2;
  plan.wantedHeight = (Exposed() ? imgview1->GetClientHeight() : GetSystemMetrics(SM_CYSCREEN)) / 2;
  TOpenRoad road(*imgview1, plan);
  if (!RunOpenRoad(road, whenOnScreen)) return;
  if (!road.ApplyPicture() && raiseOnFailure) {
    // The dialog's road would go on to a layers file named after a picture that is not
    // shown; here the reason the picture could not be read is what the user sees.
    const std::string why = imgview1->IO()->LastError();
    throw EQVException("Cannot open \"" + QVExpandFileName(fileName) + "\" as an image" +
                       (why.empty() ? std::string() : ": " + why));
  }
  // Named after the file the load left in the parameters; a missing layers file raises
  // here and the picture stays unfitted.
  LoadLayersFile(imgview1->IO()->Params().FileName + ".lyr", &road);
  imgview1->Fit(true);
}

bool TForm1::RunOpenRoad(TOpenRoad& road, bool whenOnScreen) {
  // Another file: the one loading now is not wanted any more.
  for (TOpenRoad* loading : fOpenRoads) loading->Cancel();
  if (fOpenRoads.empty()) ShowOpening(true);
  fOpenRoads.push_back(&road);
  // However the wait ends (an opening started meanwhile may raise through it), the road is
  // no longer under way afterwards.
  struct TUnderWay {
    TForm1& form;
    TOpenRoad& road;
    ~TUnderWay() {
      road.OnStep = nullptr;
      form.fOpenRoads.erase(std::find(form.fOpenRoads.begin(), form.fOpenRoads.end(), &road));
      if (form.fOpenRoads.empty()) form.ShowOpening(false);
    }
  } underWay{*this, road};
  road.OnStep = [this, &road] {
    if (OnOpenStep) OnOpenStep(road);
  };
  road.Start();
  const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
  // A turn of the loop that ends the wait for the screen at the latest.
  if (whenOnScreen)
    Application->QueueCall([] {}, static_cast<int32_t>(kScreenWait / std::chrono::milliseconds(1)));
  for (;;) {
    const bool screenPending = whenOnScreen && !road.Cancelled() && !Exposed() &&
                               std::chrono::steady_clock::now() < deadline;
    if (road.Ready() && !screenPending) break;
    Application->HandleMessage();
    // A dialog opened meanwhile puts its own cursor back when it is done.
    if (!fOpenRoads.empty() && ScreenCursor() != crHourGlass) SetScreenCursor(crHourGlass);
  }
  return !road.Cancelled();
}

void TForm1::ShowOpening(bool opening) {
  // The hourglass while files load; the rotation toggles wait until the layers are there.
  // The view takes no mouse input meanwhile: what it shows may not be what is put in place.
  SetScreenCursor(opening ? crHourGlass : crDefault);
  SpeedButtonA->SetEnabled(!opening);
  SpeedButtonB->SetEnabled(!opening);
  imgview1->SetEnabled(!opening);
}

void TForm1::FormDropFiles(TObject*, const std::vector<std::string>& fileNames) {
  // One image at a time: the first file dropped is opened.
  if (!fileNames.empty()) OpenFile(fileNames.front());
}
