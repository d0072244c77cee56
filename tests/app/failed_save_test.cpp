// A save that cannot be made loses nothing: the old file stays byte for byte, the changes
// stay unsaved, nothing is left beside the file, and one message box gives the path and the
// reason. Read-only folders and files are refused also when the tests run as root; the full
// disk is a small file system of its own where this process may mount one, else a limit on
// the size of the files it writes.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/app/saved_window.h"
#include "tests/support/file_system_limits.h"

namespace fs = std::filesystem;

namespace {

using namespace qvtest;

struct TFailedSaveTest : TSavedWindowTest {
  size_t Entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
  // One box, naming the file and the reason; the file as it was; nothing beside it; the
  // changes still unsaved.
  void ExpectNothingLost(const std::string& what, const std::string& file,
                         const std::vector<uint8_t>& old, const std::string& reason,
                         size_t entries) {
    ASSERT_EQ(boxes.size(), 1u) << what;
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find("\"" + file + "\""), std::string::npos) << what << ": " << text;
    EXPECT_NE(text.find(reason), std::string::npos) << what << ": " << text;
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR) << what;
    EXPECT_TRUE(ReadFileBytes(file) == old) << what << ": the old file is whole";
    EXPECT_EQ(Entries(fs::path(file).parent_path().string()), entries) << what;
    EXPECT_TRUE(SaveEnabled()) << what << ": the changes are still unsaved";
    EXPECT_TRUE(Form1->Document().Modified()) << what;
    boxes.clear();
  }
};

TEST_F(TFailedSaveTest, AFolderOrFileThatMayNotBeWrittenKeepsTheOldFile) {
  const std::vector<uint8_t> old = ReadFileBytes(layersFile);
  view->LayersRemove(2);
  {
    // As for any user, also when the tests run as root.
    TPermissionsEnforced enforced;
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    Keys(Qt::Key_S, Qt::ControlModifier);
    ::chmod(dir.c_str(), 0755);
  }
  ExpectNothingLost("a read-only folder", layersFile, old,
                    "Cannot create file \"" + layersFile + "\". Permission denied", 2);

  // A read-only layers file opened directly.
  answers = {IDNO};
  Form1->OpenFile(layersFile);
  boxes.clear();
  ASSERT_EQ(::chmod(layersFile.c_str(), 0444), 0);
  view->LayersRemove(1);
  {
    TPermissionsEnforced enforced;
    Keys(Qt::Key_S, Qt::ControlModifier);
  }
  ExpectNothingLost("a read-only layers file", layersFile, old,
                    "Cannot create file \"" + layersFile + "\". Permission denied", 2);
  EXPECT_EQ(Form1->Document().FileName(), layersFile);
}

TEST_F(TFailedSaveTest, AFolderThatDisappearedAndANameThatIsAFolder) {
  view->LayersRemove(2);
  fs::rename(dir, dir + ".moved");
  Keys(Qt::Key_S, Qt::ControlModifier);
  fs::rename(dir + ".moved", dir);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QVFileCreateErrorMessage(layersFile, ENOENT) + ".");
  EXPECT_TRUE(SaveEnabled());
  boxes.clear();

  const std::string folder = dir + "/a folder.lyr";
  fs::create_directories(folder);
  EXPECT_FALSE(Form1->SaveLayersTo(folder));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QVFileCreateErrorMessage(folder, EISDIR) + ".");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Form1->Document().FileName(), layersFile) << "saves still go to the layers file";
  boxes.clear();

  // A picture whose layers file name is a folder: the layers cannot be read from it, and a
  // later save asks for a name instead of writing there.
  const std::string other = dir + "/other.ppm";
  WritePicture(other, 30, 20);
  fs::create_directories(other + ".lyr");
  answers = {IDNO};
  EXPECT_ANY_THROW(Form1->OpenFile(other));
  EXPECT_EQ(Form1->Document().FileName(), "");
  int asked = 0;
  SetFileDialogExecFunction([&](TQVFileDialog& dialog) {
    ++asked;
    dialog.Cancel();
  });
  view->LayersAdd();
  Keys(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_empty(other + ".lyr"));
}

// Random pixels: a layer that does not compress.
TQVBitmap* Noise(int32_t w, int32_t h) {
  auto* b = new TQVBitmap(w, h, qv24RGB);
  std::mt19937 random(7);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b->Scanline(y));
    for (int32_t x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(random());
  }
  return b;
}

TEST_F(TFailedSaveTest, AFullDiskKeepsTheOldFile) {
  const int64_t room = 256 * 1024;
  TSmallDisk disk(room);
  struct Place {
    std::string folder, reason;
    std::function<std::unique_ptr<TFileSizeLimit>()> limit;
  };
  std::vector<Place> places = {
      {dir, "File too large", [&] { return std::make_unique<TFileSizeLimit>(room); }}};
  if (disk.Mounted()) places.push_back({disk.Path(), "No space left on device", [] { return nullptr; }});
  for (const Place& place : places) {
    const std::string file = place.folder + "/kept.lyr";
    fs::copy_file(layersFile, file, fs::copy_options::overwrite_existing);
    const std::vector<uint8_t> old = ReadFileBytes(file);
    const size_t entries = Entries(place.folder);
    answers = {IDNO};
    Form1->OpenFile(file);
    boxes.clear();
    // Twice the room, and no compression makes it smaller.
    view->LayersAdd(Noise(512, 340), false);
    {
      const std::unique_ptr<TFileSizeLimit> limit = place.limit();
      Keys(Qt::Key_S, Qt::ControlModifier);
    }
    ExpectNothingLost("a full disk at " + place.folder, file, old, place.reason, entries);
  }
}

}  // namespace
