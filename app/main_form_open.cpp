// Opening a file named on the command line or dropped on the window: the road of "Open
// Image" after its dialog, with a clear message where that road would stay silent.
#include <filesystem>

#include "app/main_form.h"
#include "io/quorvex_io.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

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

void TForm1::OpenFile(const std::string& fileName) {
  CheckOpenable(fileName);
  if (!QuerySaveChanges()) return;
  if (IsLayersFileName(fileName)) {
    // A layers file holds every layer, the background included: it opens on its own.
    LoadLayersFile(fileName);
    imgview1->Fit(true);
    return;
  }
  if (!imgview1->IO()->LoadFromFile(fileName, true)) {
    // The dialog's road would go on to a layers file named after a picture that is not
    // shown; here the reason the picture could not be read is what the user sees.
    const std::string why = imgview1->IO()->LastError();
    throw EQVException("Cannot open \"" + QVExpandFileName(fileName) + "\" as an image" +
                       (why.empty() ? std::string() : ": " + why));
  }
  LoadLayersFile(imgview1->IO()->Params().FileName + ".lyr");
  imgview1->Fit(true);
}

void TForm1::FormDropFiles(TObject*, const std::vector<std::string>& fileNames) {
  // One image at a time: the first file dropped is opened.
  if (!fileNames.empty()) OpenFile(fileNames.front());
}
