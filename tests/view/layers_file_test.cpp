// The layers file: round trips of every field and pixel, the fields of each version, storage
// codes, recognition, and damaged files that must fail cleanly without changing the view.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/support/test_support.h"
#include "view/quorvex_vect.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a new 24-bit bitmap owned by the caller, whose colour bytes wrap at 256 and depend on
// position and seed, so layers built with different seeds never share pixels: with seed 50 the
// pixel (10, 4) is {60, 12, 50}.
TQVBitmap* Coded(int32_t w, int32_t h, uint8_t seed, bool alpha) {
  auto* b = new TQVBitmap(w, h, qv24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SetPixels_qv24RGB(x, y, TRGB{static_cast<uint8_t>(x + seed), static_cast<uint8_t>(y * 3), seed});
  // Alpha values follow x * 7 + y, also wrapping at 256; for example, (3, 2) gets 23.
  if (alpha)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b->AlphaChannel()->SetPixels_qv8(x, y, static_cast<uint8_t>(x * 7 + y));
  return b;
}

// Compares the sizes, the pixel format and whether alpha is present before any pixel, and returns
// false at the first difference; alpha is read only when the first bitmap has it.
bool SamePixels(TQVBitmap* a, TQVBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height() || a->PixelFormat() != b->PixelFormat()) return false;
  if (a->HasAlphaChannel() != b->HasAlphaChannel()) return false;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      if (!(a->Pixels(x, y) == b->Pixels(x, y))) return false;
      if (a->HasAlphaChannel() && a->Alpha(x, y) != b->Alpha(x, y)) return false;
    }
  return true;
}

// Every stored field of a layer, as text, for comparisons of whole stacks.
std::string Describe(TQVLayer& l) {
  std::string s;
  // Each entry ends with a space; the field lambda of the version test cuts one entry out at that
  // space.
  auto add = [&](const std::string& name, const std::string& v) { s += name + "=" + v + " "; };
  add("Visible", std::to_string(l.Visible));
  add("VisibleBox", std::to_string(l.VisibleBox));
  add("Transparency", std::to_string(l.Transparency));
  add("Opacity", std::to_string(l.Opacity));
  add("PosX", std::to_string(l.PosX()));
  add("PosY", std::to_string(l.PosY()));
  add("Cropped", std::to_string(l.Cropped));
  add("Locked", std::to_string(l.Locked));
  // Three values joined by '/', with the rate in std::to_string's six decimals, so the default
  // record reads "Magnify=1/3.500000/1".
  add("Magnify", std::to_string(l.Magnify.Enabled) + "/" + std::to_string(l.Magnify.Rate) + "/" +
                     std::to_string(l.Magnify.Style));
  add("Source", std::to_string(l.Magnify.Source));
  add("Operation", std::to_string(l.Operation));
  add("Size", std::to_string(l.ResizedWidth()) + "x" + std::to_string(l.ResizedHeight()));
  add("Filter", std::to_string(l.ResampleFilter) + "/" + std::to_string(l.UseResampleFilter));
  add("Name", l.Name);
  // The contents are read only for a positive length, so an empty user-data pointer is never
  // dereferenced.
  add("UserData", std::to_string(l.UserDataLen) + ":" +
                      (l.UserDataLen > 0 ? std::string(static_cast<char*>(l.UserData), l.UserDataLen) : ""));
  add("IsMask", std::to_string(l.IsMask));
  add("Selectable", std::to_string(l.Selectable));
  add("DrawOuter", std::to_string(l.DrawOuter));
  add("Feathering", std::to_string(l.AlphaEdgeFeathering));
  add("Centre", std::to_string(l.RotateCenterX) + "," + std::to_string(l.RotateCenterY));
  add("Rotate", std::to_string(l.Rotate()));
  add("Group", std::to_string(l.GroupIndex()));
  add("Selected", std::to_string(l.SelectedFlag()));
  return s;
}

// Gives a layer a distinct value in every stored field.
void Distinguish(TQVLayer& l, int k) {
  // Each value depends on k, so layers 0 to 2 differ from each other, and most fields also differ
  // from a fresh layer's.
  l.Visible = k % 2 == 0;
  l.VisibleBox = k % 3 == 0;
  l.Transparency = 100 + k;
  // Opacity steps by an eighth: k = 2 gives 0.75.
  l.Opacity = 0.25 + k / 8.0;
  l.SetPosX(-5 + 11 * k);
  l.SetPosY(3 - 7 * k);
  l.Cropped = true;
  // Layer 1 is the only unlocked one, and it is also the only one whose magnifier source is the
  // canvas.
  l.Locked = k != 1;
  l.Magnify = TQVLayerMagnification{true, 1.5 + k, qvmEllipse, k == 1 ? qvmCanvas : qvmBackgroundLayer};
  l.Operation = static_cast<TQVRenderOperation>(k + 2);
  l.SetResizedWidth(30 + k);
  l.SetResizedHeight(20 + k);
  l.ResampleFilter = rfLanczos3;
  l.UseResampleFilter = true;
  l.Name = "layer " + std::to_string(k) + " é";
  const std::string data = "data" + std::to_string(k);
  l.SetUserDataCopy(data.data(), static_cast<int32_t>(data.size()));
  l.IsMask = false;
  l.Selectable = k != 2;
  l.DrawOuter = k % 2 == 0;
  l.AlphaEdgeFeathering = 4 + k;
  l.RotateCenterX = 0.125 * k;
  l.RotateCenterY = 1 - 0.125 * k;
  // Layer 2 stores 720 so the round trip can show that the angle is not reduced to a turn; the
  // others get 12.5k - 30, so -30 for layer 0.
  l.SetRotateStored(k == 2 ? 720 : 12.5 * k - 30);
  l.SetGroupIndexFlag(k == 0 ? 0 : 1000);
  l.SetSelectedFlag(k != 0);
}

// A view without a window, with layers 0 to 2 of their own sizes and settings.
class LayersFileTest : public ::testing::Test {
 protected:
  // Layer 0 is the view's own bitmap, replaced by a coded 40 x 30 picture; layers 1 and 2 bring
  // their own sizes and alpha, which makes a mix-up between layers visible in the pixels.
  void SetUp() override {
    // A default view reports LegacyBitmap() as true, as the platform-bitmap test asserts, so every
    // fixture here switches it off first.
    view.SetLegacyBitmap(false);
    ASSERT_TRUE(view.QVBitmap()->Allocate(4, 4, qv24RGB));
    view.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(40, 30, 1, false)).get());
    view.LayersAdd(Coded(17, 9, 50, true), false);
    view.LayersAdd(Coded(5, 23, 90, true), false);
    for (int k = 0; k < 3; ++k) Distinguish(*view.GetLayer(k), k);
  }
  // Writes the whole stack with the given storage code; the tests show that -1 produces a smaller
  // file than -2 and that image-file codes throw.
  Bytes Save(int32_t code) {
    TMemoryStream s;
    view.LayersSaveToStream(&s, code);
    return s.Data();
  }
  std::string Stack(TQuorvexView& v) {
    std::string s;
    for (int32_t i = 0; i < v.LayersCount(); ++i) s += Describe(*v.GetLayer(i)) + "\n";
    return s;
  }
  TQuorvexVect view;
};

// Both storage codes are tried; the target already holds extra 3 x 3 layers, so passing requires
// that loading replaces the stack rather than appending to it.
TEST_F(LayersFileTest, RoundTripKeepsEveryFieldAndPixel) {
  for (int32_t code : {-1, -2}) {
    SCOPED_TRACE(code);
    const Bytes file = Save(code);
    // The 13-byte magic opens the 25-byte header, followed by the version at offset 13, the code
    // at 17 and the layer count at 21.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 13), "QUORVEXLAYERS");
    TQuorvexVect other;
    other.SetLegacyBitmap(false);
    other.LayersAdd(Coded(3, 3, 0, false), false);
    other.LayersAdd(Coded(3, 3, 0, false), false);
    other.LayersAdd(Coded(3, 3, 0, false), false);
    TMemoryStream in(file);
    ASSERT_TRUE(other.LayersLoadFromStream(&in));
    ASSERT_EQ(other.LayersCount(), 3);
    EXPECT_EQ(Stack(other), Stack(view));
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_TRUE(SamePixels(other.GetLayer(i)->Bitmap, view.GetLayer(i)->Bitmap)) << "layer " << i;
    EXPECT_EQ(other.GetLayer(2)->Rotate(), 720) << "the stored angle is not normalised";
    // After loading, the last layer is current and the view's bitmap is that layer's bitmap.
    EXPECT_EQ(other.LayersCurrent(), 2) << "the last layer is current";
    EXPECT_EQ(other.QVBitmap(), other.GetLayer(2)->Bitmap);
    // ClientAreaBox comes back empty after loading a layers file.
    EXPECT_EQ(other.GetLayer(0)->ClientAreaBox, TRect{});
  }
  EXPECT_EQ(view.LayersCurrent(), 2) << "saving leaves the current layer";
  EXPECT_FALSE(view.GetLayer(0)->SelectedFlag()) << "saving selects nothing";
}

// Under code -2 the user data appears with its length field even when it is empty, so five bytes
// of data grow the file by exactly five.
TEST_F(LayersFileTest, CompressionShrinksAndUserDataTakesItsLength) {
  view.GetLayer(1)->FreeUserData();
  const Bytes none = Save(-2);
  const std::string five = "12345";
  view.GetLayer(1)->SetUserDataCopy(five.data(), 5);
  const Bytes withFive = Save(-2);
  EXPECT_EQ(withFive.size(), none.size() + 5);
  EXPECT_LT(Save(-1).size(), withFive.size());
}

// Codes 1, 8 and 5 each throw before anything reaches the stream; the message names code 1 as type
// 8.
TEST_F(LayersFileTest, ImageFileCodesCannotBeWritten) {
  for (int32_t code : {1, 8, 5}) {
    TMemoryStream s;
    try {
      view.LayersSaveToStream(&s, code);
      ADD_FAILURE() << "code " << code << " was written";
    } catch (const EQVException& e) {
      EXPECT_NE(std::string(e.what()).find(code == 1 ? "type 8" : "type " + std::to_string(code)), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(s.Size(), 0) << "nothing is written";
  }
  // The old file is deleted first, so an empty read afterwards shows that the failing save created
  // nothing.
  const std::string path = std::string(QV_BUILD_DIR) + "/layers_code_test.lyr";
  std::remove(path.c_str());
  EXPECT_THROW(view.LayersSaveToFile(path, 1), EQVException);
  EXPECT_TRUE(qvtest::ReadFileBytes(path).empty()) << "no file is created";
}

// A missing file raises EFOpenError with the platform's message, and the already loaded stack of
// three layers stays.
TEST_F(LayersFileTest, FilesOnDiskAndTheOpenError) {
  const std::string path = std::string(QV_BUILD_DIR) + "/layers_file_test.lyr";
  view.LayersSaveToFile(path, -1);
  TQuorvexVect other;
  other.SetLegacyBitmap(false);
  ASSERT_TRUE(other.LayersLoadFromFile(path));
  EXPECT_EQ(Stack(other), Stack(view));
  const std::string missing = std::string(QV_BUILD_DIR) + "/no such.jpg.lyr";
  try {
    other.LayersLoadFromFile(missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_EQ(other.LayersCount(), 3);
}

// The layer count in the header sits at byte 21, and zeroing it makes recognition fail while
// loading still accepts the file.
TEST_F(LayersFileTest, RecognitionNeedsTheMagicAndLayers) {
  Bytes file = Save(-2);
  TMemoryStream s(file);
  s.SetPosition(0);
  EXPECT_TRUE(QVTryLYR(s));
  EXPECT_EQ(s.Position(), 0) << "the position is restored";
  EXPECT_EQ(FindStreamFormat(s), ioLYR);
  const int32_t zero = 0;
  std::memcpy(file.data() + 21, &zero, 4);
  TMemoryStream empty(file);
  EXPECT_FALSE(QVTryLYR(empty)) << "a layer count of 0 is not recognised";
  // Loading it still removes every layer above layer 0 and succeeds.
  TMemoryStream again(file);
  // A count of 0 still loads: every layer above 0 is removed and layer 0 becomes current.
  EXPECT_TRUE(view.LayersLoadFromStream(&again));
  EXPECT_EQ(view.LayersCount(), 1);
  EXPECT_EQ(view.LayersCurrent(), 0);
}

// A wrong magic or a version of 0 or below makes the load return false rather than throw.
TEST_F(LayersFileTest, WrongMagicAndBadVersionsLoadNothing) {
  const std::string before = Stack(view);
  TQVBitmap* bitmap0 = view.GetLayer(0)->Bitmap;
  Bytes file = Save(-1);
  Bytes wrong = file;
  wrong[3] = 'X';
  TMemoryStream w(wrong);
  EXPECT_FALSE(view.LayersLoadFromStream(&w));
  // Position 25 shows that the whole header was read before the magic was rejected.
  EXPECT_EQ(w.Position(), 25);
  for (int32_t version : {0, -3}) {
    Bytes bad = file;
    std::memcpy(bad.data() + 13, &version, 4);
    TMemoryStream b(bad);
    view.IO()->Params().Width = 1;
    EXPECT_FALSE(view.LayersLoadFromStream(&b));
    // Even a failed load sets the I/O size parameters from layer 0, whose width is 40.
    EXPECT_EQ(view.IO()->Params().Width, 40) << "the size parameters come from layer 0";
  }
  EXPECT_EQ(Stack(view), before);
  // The same bitmap object remains in layer 0, so a failed load neither replaced nor reallocated
  // it.
  EXPECT_EQ(view.GetLayer(0)->Bitmap, bitmap0);
  EXPECT_EQ(view.GetLayer(0)->Bitmap->Width(), 40);
}

// --- files built byte by byte, for older versions and damaged data

struct RawRecord {
  // The defaults differ from both Distinguish's values and a fresh layer's, so the version test
  // can tell a field that was read from one that was kept.
  bool visible = false, visibleBox = false;
  int32_t transparency = 77;
  double opacity = 0.5;
  int32_t posX = -12, posY = 34;
  bool cropped = true, locked = true, magnify = true;
  double rate = 3.5;
  uint8_t style = 1, source = 0, operation = 5;
  int32_t width = 64, height = 48;
  uint8_t filter = 7, useFilter = 1;
  std::string name = "stored";
  std::string userData = "ud";
  // A value of 0 or more is written as the length instead, so a record can claim more user data
  // than it carries.
  int32_t userDataLen = -1;  // -1: the size of userData
  bool isMask = true, selectable = false, drawOuter = true;
  int32_t feathering = 9;
  double centerX = 0.25, centerY = 0.75, rotate = 33.5;
  int32_t group = 1234;
  bool selected = true;
};

constexpr size_t kMagicSize = 13;

// Appends the value's bytes in the machine's own byte order, without padding or conversion.
template <class T>
void Put(Bytes& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// Writes one layer record in field order for the given version: fields enter at versions 3, 4, 6,
// 7, 8 and 9, and versions 5 and 10 add none here; booleans take one byte each.
void PutRecord(Bytes& out, const RawRecord& r, int32_t version) {
  Put<uint8_t>(out, r.visible);
  Put<uint8_t>(out, r.visibleBox);
  Put(out, r.transparency);
  if (version >= 7) Put(out, r.opacity);
  Put(out, r.posX);
  Put(out, r.posY);
  Put<uint8_t>(out, r.cropped);
  Put<uint8_t>(out, r.locked);
  Put<uint8_t>(out, r.magnify);
  Put(out, r.rate);
  Put(out, r.style);
  if (version >= 3) Put(out, r.source);
  Put(out, r.operation);
  Put(out, r.width);
  Put(out, r.height);
  if (version >= 3) {
    Put(out, r.filter);
    Put(out, r.useFilter);
    // The name is stored as a 32-bit length followed by its bytes, with no terminator.
    Put(out, static_cast<int32_t>(r.name.size()));
    out.insert(out.end(), r.name.begin(), r.name.end());
    Put(out, r.userDataLen < 0 ? static_cast<int32_t>(r.userData.size()) : r.userDataLen);
    out.insert(out.end(), r.userData.begin(), r.userData.end());
    Put<uint8_t>(out, r.isMask);
  }
  if (version >= 4) Put<uint8_t>(out, r.selectable);
  if (version >= 6) Put<uint8_t>(out, r.drawOuter);
  if (version >= 8) Put(out, r.feathering);
  if (version >= 9) {
    Put(out, r.centerX);
    Put(out, r.centerY);
    Put(out, r.rotate);
    Put(out, r.group);
    Put<uint8_t>(out, r.selected);
  }
}

// Writes the bitmap in raw form and trims the buffer to the stream position, which is the number
// of bytes actually written.
Bytes RawForm(TQVBitmap& b) {
  TMemoryStream s;
  b.SaveRAWToBufferOrStream(nullptr, &s, true);
  Bytes bytes = s.Data();
  bytes.resize(static_cast<size_t>(s.Position()));
  return bytes;
}

// compressBound gives the worst-case size, compress2 lowers size to the real output, and the
// result is cut to it.
Bytes Zlib(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// A whole file: header, records each with its offset, then the blocks as given (for codes
// -1 and -2 the caller includes the 32-bit size).
Bytes BuildFile(int32_t version, int32_t code, const std::vector<RawRecord>& records, const std::vector<Bytes>& blocks,
                int32_t count = -1) {
  // For version 10, each record is 98 bytes followed by its 8-byte offset, so records start at 25
  // and 131 and the first block starts at 237.
  Bytes out(kMagicSize);
  std::memcpy(out.data(), "QUORVEXLAYERS", kMagicSize);
  Put(out, version);
  Put(out, code);
  // A non-negative count is written in place of the real number of records, which lets damaged
  // headers be built.
  Put(out, count < 0 ? static_cast<int32_t>(records.size()) : count);
  std::vector<size_t> offsetAt;
  for (const RawRecord& r : records) {
    PutRecord(out, r, version);
    // The 64-bit offset follows its record and starts as 0; it is patched once that record's block
    // is placed.
    offsetAt.push_back(out.size());
    Put<uint64_t>(out, 0);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint64_t p = out.size();
    // Each offset receives its block's absolute file position; blocks beyond the records are
    // appended without an offset.
    if (i < offsetAt.size()) std::memcpy(out.data() + offsetAt[i], &p, 8);
    out.insert(out.end(), blocks[i].begin(), blocks[i].end());
  }
  return out;
}
// Prefixes the payload with its 32-bit size, as codes -1 and -2 expect.
Bytes SizedBlock(const Bytes& payload) {
  Bytes out;
  Put(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// For each version, layer 0 starts with Distinguish values and layer 1 is created by the load, so
// a field the version lacks must keep layer 0's value or a fresh layer's default, while a field it
// has must change.
TEST_F(LayersFileTest, EachVersionReadsItsOwnFields) {
  struct FieldRow {
    const char* name;
    int32_t from;
  };
  // Fields that the versions added; the others are in every version.
  const FieldRow rows[] = {{"Opacity", 7},    {"Source", 3},    {"Filter", 3},    {"Name", 3},       {"UserData", 3},
                           {"IsMask", 3},     {"Selectable", 4}, {"DrawOuter", 6}, {"Feathering", 8},
                           {"Centre", 9},     {"Rotate", 9},     {"Group", 9}};
  // Takes "Name=value" up to the next space, so a value containing spaces is compared only up to
  // its first space.
  auto field = [](const std::string& description, const std::string& name) {
    const size_t at = description.find(name + "=");
    return description.substr(at, description.find(' ', at) - at);
  };
  TQVBitmap pixels(6, 5, qv24RGB);
  pixels.Fill(0.0);
  const Bytes block = SizedBlock(RawForm(pixels));
  for (int32_t version : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TQuorvexVect target;
    target.SetLegacyBitmap(false);
    target.QVBitmap()->Allocate(3, 3, qv24RGB);
    Distinguish(*target.GetLayer(0), 1);
    const std::string own0 = Describe(*target.GetLayer(0));
    TQVLayer fresh(nullptr, nullptr, false);
    const std::string defaults = Describe(fresh);
    RawRecord r;
    const Bytes file = BuildFile(version, -2, {r, r}, {block, block});
    TMemoryStream in(file);
    ASSERT_TRUE(target.LayersLoadFromStream(&in));
    ASSERT_EQ(target.LayersCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      const std::string got = Describe(*target.GetLayer(i));
      EXPECT_EQ(field(got, "PosX"), "PosX=-12");
      EXPECT_EQ(field(got, "Magnify"), "Magnify=1/3.500000/1");
      for (const FieldRow& row : rows) {
        const std::string expected = version >= row.from ? "" : field(i == 0 ? own0 : defaults, row.name);
        if (version >= row.from)
          EXPECT_NE(field(got, row.name), field(i == 0 ? own0 : defaults, row.name)) << row.name << " read";
        else
          EXPECT_EQ(field(got, row.name), expected) << row.name << " kept";
      }
    }
    // The second layer takes its 6 x 5 size from its block, whatever width the record states.
    EXPECT_EQ(target.GetLayer(1)->Bitmap->Width(), 6);
  }
}

// Damaged variants of a valid two-layer file; each must raise an error (or, for a cut in the
// magic, load nothing) and leave the view exactly as it was.
TEST_F(LayersFileTest, DamagedFilesFailCleanly) {
  std::unique_ptr<TQVBitmap> small(Coded(7, 5, 3, true));
  const Bytes raw = RawForm(*small);
  RawRecord r;
  const Bytes zblock = SizedBlock(Zlib(raw));
  const Bytes good = BuildFile(10, -1, {r, r}, {zblock, zblock});
  {
    TQuorvexVect probe;
    probe.SetLegacyBitmap(false);
    TMemoryStream in(good);
    ASSERT_TRUE(probe.LayersLoadFromStream(&in)) << "the undamaged file loads";
  }
  // nameAt works out to 71, userDataAt to 81 and offset0 to 123 for the default record, and block0
  // reads back as 237.
  const size_t headerEnd = 25;
  const size_t offset0 = headerEnd + [&] {
    Bytes one;
    PutRecord(one, r, 10);
    return one.size();
  }();
  auto with = [&](std::function<void(Bytes&)> change) {
    Bytes b = good;
    change(b);
    return b;
  };
  auto set32 = [](Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto set64 = [](Bytes& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); };
  const size_t nameAt = headerEnd + 1 + 1 + 4 + 8 + 4 + 4 + 1 + 1 + 1 + 8 + 1 + 1 + 1 + 4 + 4 + 1 + 1;
  const size_t userDataAt = nameAt + 4 + r.name.size();
  uint64_t block0 = 0;
  std::memcpy(&block0, good.data() + offset0, 8);
  Bytes corrupt = zblock;
  // Starting at index 10 leaves the 4-byte size and the zlib header intact, so only the compressed
  // data is damaged.
  for (size_t i = 10; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
  Bytes rawBlock = SizedBlock(raw);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a layer count far beyond the data", with([&](Bytes& b) { set32(b, 21, 0x7FFFFFFF); })},
      {"one layer more than stored", with([&](Bytes& b) { set32(b, 21, 3); })},
      {"a name length that lies", with([&](Bytes& b) { set32(b, nameAt, 0x7FFFFFF0); })},
      {"a negative name length", with([&](Bytes& b) { set32(b, nameAt, -4); })},
      {"a user data length that lies", with([&](Bytes& b) { set32(b, userDataAt, 0x40000000); })},
      {"a bitmap offset past the end", with([&](Bytes& b) { set64(b, offset0, 1ull << 40); })},
      {"a bitmap offset of 2^64 - 1", with([&](Bytes& b) { set64(b, offset0, ~0ull); })},
      {"a bitmap size past the end", with([&](Bytes& b) { set32(b, block0, 0x7FFFFFFF); })},
      {"a corrupt zlib stream", BuildFile(10, -1, {r, r}, {zblock, SizedBlock(corrupt)})},
      {"a raw block shorter than its bitmap",
       BuildFile(10, -2, {r, r}, {SizedBlock(Bytes(raw.begin(), raw.end() - 9)), rawBlock})},
      {"a raw block that is not a bitmap", BuildFile(10, -2, {r, r}, {SizedBlock(Bytes(200, 7)), rawBlock})},
      {"an operation without meaning", with([&](Bytes& b) { b[headerEnd + 1 + 1 + 4 + 8 + 4 + 4 + 1 + 1 + 1 + 8 + 1 + 1] = 200; })},
      {"an opacity that is not a number", with([&](Bytes& b) { set64(b, headerEnd + 6, 0x7FF8000000000000ull); })},
      {"a layers file inside a layers file", BuildFile(10, ioLYR, {r}, {good})},
      {"detection finding a layers file inside", BuildFile(10, 0, {r}, {good})},
      {"an image that cannot be read", BuildFile(10, ioPNG, {r}, {Bytes(64, 1)})},
  };
  const std::string before = Stack(view);
  // Each case must throw and leave the three layers, their fields and the current layer as they
  // were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(c.file);
    EXPECT_THROW(view.LayersLoadFromStream(&in), EQVException);
    ASSERT_EQ(view.LayersCount(), 3);
    EXPECT_EQ(Stack(view), before);
    EXPECT_EQ(view.LayersCurrent(), 2);
  }
  // Cut at every length: an error or (inside the magic) nothing loaded, never a change.
  for (size_t length = 0; length < good.size(); ++length) {
    TMemoryStream in(Bytes(good.begin(), good.begin() + length));
    try {
      EXPECT_FALSE(view.LayersLoadFromStream(&in)) << "cut at " << length;
      EXPECT_LT(length, 13u) << "a cut file loaded nothing without saying so";
    } catch (const EQVException&) {
    }
    ASSERT_EQ(view.LayersCount(), 3) << "cut at " << length;
  }
  EXPECT_EQ(Stack(view), before);
}

// Blocks are whole BMP files with no size prefix, read either as BMP or, with code 0, by detecting
// the format.
TEST_F(LayersFileTest, ImageFileBlocksLoadThroughTheReaders) {
  const Bytes bmp = qvtest::ReadFileBytes(qvtest::ConformancePath("bmp/bmpsuite/g/rgb24.bmp"));
  ASSERT_FALSE(bmp.empty());
  RawRecord r;
  view.IO();
  for (int32_t code : {ioBMP, 0}) {
    SCOPED_TRACE(code);
    TMemoryStream in(BuildFile(10, code, {r, r}, {bmp, bmp}));
    ASSERT_TRUE(view.LayersLoadFromStream(&in));
    ASSERT_EQ(view.LayersCount(), 2);
    EXPECT_EQ(view.GetLayer(1)->Bitmap->Width(), 127);
    EXPECT_EQ(view.GetLayer(1)->Bitmap->Height(), 64);
    EXPECT_EQ(view.GetLayer(0)->Bitmap->Width(), 127);
    // The I/O width follows layer 0, which the first block has replaced with the 127-pixel-wide
    // image.
    EXPECT_EQ(view.IO()->Params().Width, 127);
  }
}

// Layers kept as platform bitmaps (the window's view) hold only what the platform can draw:
// stored bitmaps of other formats or row alignments arrive converted, never written into
// storage that refused them.
TEST(LayersFilePlatformBitmaps, StoredFormatsTheLayerStorageCannotHold) {
  // Each format is tried twice, once stored with the default row alignment and once with 8-bit
  // alignment.
  for (TQVPixelFormat format : {qv32f, qvCMYK, qv48RGB, qvCIELab, qv16g, qv8g, qv24RGB, qv1g}) {
    SCOPED_TRACE(QVPixelFormatName(format));
    TQVBitmap stored(13, 7, format);
    stored.Fill(0.0);
    TQVBitmap aligned;
    aligned.SetBitAlignment(8);
    aligned.Allocate(13, 7, format);
    aligned.Fill(0.0);
    for (TQVBitmap* source : {&stored, &aligned}) {
      RawRecord r;
      const Bytes block = SizedBlock(RawForm(*source));
      TQuorvexVect view;
      ASSERT_TRUE(view.LegacyBitmap());
      view.QVBitmap()->Allocate(3, 3, qv24RGB);
      TMemoryStream in(BuildFile(10, -2, {r, r}, {block, block}));
      ASSERT_TRUE(view.LayersLoadFromStream(&in));
      for (int32_t i = 0; i < 2; ++i) {
        TQVBitmap* b = view.GetLayer(i)->Bitmap;
        ASSERT_EQ(b->Width(), 13);
        ASSERT_EQ(b->Height(), 7);
        ASSERT_NE(b->PixelFormat(), qvnull);
        // Only a layer kept in platform storage is checked against the five formats that storage
        // must not hold.
        if (b->Location() == qvTBitmap) {
          EXPECT_TRUE(b->PixelFormat() != qv32f && b->PixelFormat() != qvCMYK && b->PixelFormat() != qv48RGB &&
                      b->PixelFormat() != qvCIELab && b->PixelFormat() != qv16g)
              << "a platform bitmap holds " << QVPixelFormatName(b->PixelFormat());
        }
        // Minimum row length for 13 pixels at the layer's bit depth with 8-bit alignment: 24 bits
        // give 312 bits, which is 39 bytes.
        const int64_t bytes = QVBitmapRowLen(13, b->BitCount(), 8);
        for (int32_t y = 0; y < 7; ++y) ASSERT_NE(b->Scanline(y), nullptr);
        EXPECT_GE(b->RowLen(), bytes);
      }
    }
  }
}

TEST(LayerInfo, RecordRoundTripAndDamage) {
  TQuorvexVect view;
  view.SetLegacyBitmap(false);
  view.LayersAdd(Coded(9, 4, 20, true), false);
  TQVLayer& layer = *view.GetLayer(1);
  Distinguish(layer, 2);
  layer.ClientAreaBox = TRect{1, 2, 3, 4};
  TMemoryStream s;
  s.Write("pre", 3);
  // The record is written after three bytes of unrelated data, so the check below shows that the
  // stored length is relative to where the record starts.
  layer.SaveInfo(&s, true);
  int32_t length = 0;
  std::memcpy(&length, s.Memory() + 3, 4);
  // The length field counts itself as well as the rest of the record.
  EXPECT_EQ(length, s.Size() - 3) << "the length counts the whole record";
  EXPECT_EQ(s.Position(), s.Size()) << "left at the record's end";

  TQVLayer copy(nullptr, nullptr, false);
  s.SetPosition(3);
  copy.LoadInfo(&s);
  EXPECT_EQ(Describe(copy), Describe(layer));
  // LoadInfo restores the GUID, ClientAreaBox and pixels as well as the fields that Describe
  // lists.
  EXPECT_TRUE(copy.GUID == layer.GUID) << "the identity is restored";
  EXPECT_EQ(copy.ClientAreaBox, (TRect{1, 2, 3, 4}));
  EXPECT_TRUE(SamePixels(copy.Bitmap, layer.Bitmap));

  TMemoryStream bare;
  layer.SaveInfo(&bare, false);
  // Without the bitmap the record is shorter by exactly the bitmap's raw size.
  EXPECT_EQ(bare.Size(), s.Size() - 3 - layer.Bitmap->CalcRAWSize());

  // A cut record changes nothing.
  const Bytes whole(s.Memory() + 3, s.Memory() + s.Size());
  TQVLayer target(nullptr, nullptr, false);
  const std::string untouched = Describe(target);
  // Cuts range from nothing to one byte short of the whole record; each must throw and leave the
  // target's fields at a fresh layer's values.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{60}, size_t{100}, whole.size() - 1}) {
    TMemoryStream in(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_THROW(target.LoadInfo(&in), EQVException) << cut;
    EXPECT_EQ(Describe(target), untouched);
  }
}

}  // namespace
