// The layers file: round trips of every field and pixel, the fields of each version, storage
// codes, recognition, and damaged files that must fail cleanly without changing the stack.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "tests/view/core/layers_file_support.h"
#include "view/core/layer_stack.h"

namespace {

using namespace qvtest;

// A stack without a window, with layers 0 to 2 of their own sizes and settings.
class LayersFileTest : public ::testing::Test {
 protected:
  // Layer 0 is allocated small and then given a 40 x 30 bitmap without alpha; the temporary from
  // Coded is freed at the end of the statement, so layer 0 keeps only what Assign took from it.
  void SetUp() override {
    ASSERT_TRUE(stack.QVBitmap()->Allocate(4, 4, qv24RGB));
    stack.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(40, 30, 1, false)).get());
    // Layers 1 and 2 are 17 x 9 and 5 x 23 with alpha, so each layer has its own size.
    stack.LayersAdd(Coded(17, 9, 50, true), false);
    stack.LayersAdd(Coded(5, 23, 90, true), false);
    // After this the three layers differ in every stored field.
    for (int k = 0; k < 3; ++k) Distinguish(*stack.GetLayer(k), k);
  }
  // Saves the stack with the given storage code into memory and returns the stream's bytes.
  Bytes Save(int32_t code) {
    TMemoryStream s;
    stack.LayersSaveToStream(&s, code);
    return s.Data();
  }
  // One Describe line per layer, so a difference in count, order or any field makes the texts
  // differ.
  std::string Stack(TQVLayerStack& v) {
    std::string s;
    for (int32_t i = 0; i < v.LayersCount(); ++i) s += Describe(*v.GetLayer(i)) + "\n";
    return s;
  }
  TQVLayerStack stack;
};

TEST_F(LayersFileTest, RoundTripKeepsEveryFieldAndPixel) {
  // Both storage codes: -1 holds zlib-compressed bitmaps and -2 uncompressed ones, as the
  // compression test shows by size.
  for (int32_t code : {-1, -2}) {
    SCOPED_TRACE(code);
    const Bytes file = Save(code);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 13), "QUORVEXLAYERS");
    TQVLayerStack other;
    // The target starts with its own layer 0 plus three small layers, four in all, and must end
    // with exactly the three stored ones.
    other.LayersAdd(Coded(3, 3, 0, false), false);
    other.LayersAdd(Coded(3, 3, 0, false), false);
    other.LayersAdd(Coded(3, 3, 0, false), false);
    TMemoryStream in(file);
    ASSERT_TRUE(other.LayersLoadFromStream(&in));
    ASSERT_EQ(other.LayersCount(), 3);
    EXPECT_EQ(Stack(other), Stack(stack));
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_TRUE(SamePixels(other.GetLayer(i)->Bitmap, stack.GetLayer(i)->Bitmap)) << "layer " << i;
    EXPECT_EQ(other.GetLayer(2)->Rotate(), 720) << "the stored angle is not normalised";
    EXPECT_EQ(other.LayersCurrent(), 2) << "the last layer is current";
    EXPECT_EQ(other.QVBitmap(), other.GetLayer(2)->Bitmap);
    // The client area box is not taken from the file, so a loaded layer has an empty one.
    EXPECT_EQ(other.GetLayer(0)->ClientAreaBox, TRect{});
  }
  EXPECT_EQ(stack.LayersCurrent(), 2) << "saving leaves the current layer";
  EXPECT_FALSE(stack.GetLayer(0)->SelectedFlag()) << "saving selects nothing";
}

TEST_F(LayersFileTest, CompressionShrinksAndUserDataTakesItsLength) {
  // With layer 1's user data freed and then set to five bytes, the uncompressed file grows by
  // exactly five, since the length field is written either way.
  stack.GetLayer(1)->FreeUserData();
  const Bytes none = Save(-2);
  const std::string five = "12345";
  stack.GetLayer(1)->SetUserDataCopy(five.data(), 5);
  const Bytes withFive = Save(-2);
  EXPECT_EQ(withFive.size(), none.size() + 5);
  EXPECT_LT(Save(-1).size(), withFive.size());
}

TEST_F(LayersFileTest, ImageFileCodesCannotBeWritten) {
  // Positive codes name image file types and are refused before anything is written; the message
  // is expected to say "type 8" for code 1 and "type N" for the others.
  for (int32_t code : {1, 8, 5}) {
    TMemoryStream s;
    try {
      stack.LayersSaveToStream(&s, code);
      ADD_FAILURE() << "code " << code << " was written";
    } catch (const EQVException& e) {
      EXPECT_NE(std::string(e.what()).find(code == 1 ? "type 8" : "type " + std::to_string(code)), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(s.Size(), 0) << "nothing is written";
  }
  const std::string path = std::string(QV_BUILD_DIR) + "/layers_code_test.lyr";
  // Removing any earlier file makes the emptiness check below depend on this save alone.
  std::remove(path.c_str());
  EXPECT_THROW(stack.LayersSaveToFile(path, 1), EQVException);
  EXPECT_TRUE(qvtest::ReadFileBytes(path).empty()) << "no file is created";
}

TEST_F(LayersFileTest, FilesOnDiskAndTheOpenError) {
  const std::string path = std::string(QV_BUILD_DIR) + "/layers_file_test.lyr";
  stack.LayersSaveToFile(path, -1);
  TQVLayerStack other;
  ASSERT_TRUE(other.LayersLoadFromFile(path));
  EXPECT_EQ(Stack(other), Stack(stack));
  // A path that does not exist, with a space and a double extension, which the error message must
  // quote unchanged.
  const std::string missing = std::string(QV_BUILD_DIR) + "/no such.jpg.lyr";
  try {
    other.LayersLoadFromFile(missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // The failed open leaves the three layers loaded before it.
  EXPECT_EQ(other.LayersCount(), 3);
}

TEST_F(LayersFileTest, RecognitionNeedsTheMagicAndLayers) {
  Bytes file = Save(-2);
  TMemoryStream s(file);
  s.SetPosition(0);
  EXPECT_TRUE(QVTryLYR(s));
  EXPECT_EQ(s.Position(), 0) << "the position is restored";
  EXPECT_EQ(FindStreamFormat(s), ioLYR);
  const int32_t zero = 0;
  // Offset 21 is the layer count, after 13 bytes of magic, the version and the code.
  std::memcpy(file.data() + 21, &zero, 4);
  TMemoryStream empty(file);
  EXPECT_FALSE(QVTryLYR(empty)) << "a layer count of 0 is not recognised";
  // Loading it still removes every layer above layer 0 and succeeds.
  TMemoryStream again(file);
  EXPECT_TRUE(stack.LayersLoadFromStream(&again));
  EXPECT_EQ(stack.LayersCount(), 1);
  EXPECT_EQ(stack.LayersCurrent(), 0);
}

TEST_F(LayersFileTest, WrongMagicAndBadVersionsLoadNothing) {
  const std::string before = Stack(stack);
  TQVBitmap* bitmap0 = stack.GetLayer(0)->Bitmap;
  Bytes file = Save(-1);
  Bytes wrong = file;
  // Damages a byte of the magic; loading then returns false rather than throwing.
  wrong[3] = 'X';
  TMemoryStream w(wrong);
  EXPECT_FALSE(stack.LayersLoadFromStream(&w));
  // The whole 25-byte header is read before the magic is rejected.
  EXPECT_EQ(w.Position(), 25);
  for (int32_t version : {0, -3}) {
    Bytes bad = file;
    // Offset 13 is the version; 0 and negative versions are refused the same way.
    std::memcpy(bad.data() + 13, &version, 4);
    TMemoryStream b(bad);
    EXPECT_FALSE(stack.LayersLoadFromStream(&b));
  }
  EXPECT_EQ(Stack(stack), before);
  // The same bitmap object stays in layer 0, not a copy of it.
  EXPECT_EQ(stack.GetLayer(0)->Bitmap, bitmap0);
  EXPECT_EQ(stack.GetLayer(0)->Bitmap->Width(), 40);
}

TEST_F(LayersFileTest, EachVersionReadsItsOwnFields) {
  struct FieldRow {
    const char* name;
    int32_t from;
  };
  // Fields that the versions added; the others are in every version.
  const FieldRow rows[] = {{"Opacity", 7},    {"Source", 3},    {"Filter", 3},    {"Name", 3},       {"UserData", 3},
                           {"IsMask", 3},     {"Selectable", 4}, {"DrawOuter", 6}, {"Feathering", 8},
                           {"Centre", 9},     {"Rotate", 9},     {"Group", 9}};
  // Returns the name=value entry up to the next space; for a name such as "layer 1 é" that is
  // "Name=layer".
  auto field = [](const std::string& description, const std::string& name) {
    const size_t at = description.find(name + "=");
    return description.substr(at, description.find(' ', at) - at);
  };
  TQVBitmap pixels(6, 5, qv24RGB);
  pixels.Fill(0.0);
  const Bytes block = SizedBlock(RawForm(pixels));
  // Version 10 writes the same record fields as version 9.
  for (int32_t version : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TQVLayerStack target;
    target.QVBitmap()->Allocate(3, 3, qv24RGB);
    // Layer 0 already exists and must keep its own values where the file has none; layer 1 is
    // created by the load, so its unread fields must match those of a fresh layer.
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
      // Fields in every version must come from the record: position -12 and magnification enabled,
      // rate 3.5 and style 1.
      EXPECT_EQ(field(got, "PosX"), "PosX=-12");
      EXPECT_EQ(field(got, "Magnify"), "Magnify=1/3.500000/1");
      // A field the version stores must differ from what the layer had, which holds because
      // RawRecord's defaults differ from both sources; a field it lacks must keep that value.
      for (const FieldRow& row : rows) {
        const std::string expected = version >= row.from ? "" : field(i == 0 ? own0 : defaults, row.name);
        if (version >= row.from)
          EXPECT_NE(field(got, row.name), field(i == 0 ? own0 : defaults, row.name)) << row.name << " read";
        else
          EXPECT_EQ(field(got, row.name), expected) << row.name << " kept";
      }
    }
    // The second block gives layer 1 its 6 x 5 bitmap.
    EXPECT_EQ(target.GetLayer(1)->Bitmap->Width(), 6);
  }
}

// Damaged variants of a valid two-layer file; each must raise an error (or, for a cut in the
// magic, load nothing) and leave the stack exactly as it was.
TEST_F(LayersFileTest, DamagedFilesFailCleanly) {
  std::unique_ptr<TQVBitmap> small(Coded(7, 5, 3, true));
  const Bytes raw = RawForm(*small);
  RawRecord r;
  // A compressed block of a 7 x 5 bitmap with alpha, used for both layers of the undamaged file.
  const Bytes zblock = SizedBlock(Zlib(raw));
  const Bytes good = BuildFile(10, -1, {r, r}, {zblock, zblock});
  {
    TQVLayerStack probe;
    TMemoryStream in(good);
    ASSERT_TRUE(probe.LayersLoadFromStream(&in)) << "the undamaged file loads";
  }
  const size_t headerEnd = 25;
  // offset0 is the first record's bitmap offset field: 25 + 98 = 123 for the default record at
  // version 10.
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
  // The sum passes visible, box, transparency, opacity, position, three flags, rate, style,
  // source, operation, size, filter and its switch, reaching the name length at 25 + 46 = 71; the
  // user data length then sits at 71 + 4 + 6 = 81.
  const size_t nameAt = headerEnd + 1 + 1 + 4 + 8 + 4 + 4 + 1 + 1 + 1 + 8 + 1 + 1 + 1 + 4 + 4 + 1 + 1;
  const size_t userDataAt = nameAt + 4 + r.name.size();
  uint64_t block0 = 0;
  // block0 is where the first block's 32-bit size begins: 25 + 2 x (98 + 8) = 237.
  std::memcpy(&block0, good.data() + offset0, 8);
  Bytes corrupt = zblock;
  // Flipping every third byte from index 10 leaves the size prefix and the zlib header intact but
  // spoils the compressed data after them.
  for (size_t i = 10; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
  Bytes rawBlock = SizedBlock(raw);
  // Each case changes one thing in the good file or builds a variant; offset 60 is the first
  // record's operation byte and offset 31 its opacity. The last three use codes of 0 or above,
  // whose blocks are whole image files with no size prefix.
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
  const std::string before = Stack(stack);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(c.file);
    // Every case must throw and leave the three layers, their fields and the current layer as they
    // were.
    EXPECT_THROW(stack.LayersLoadFromStream(&in), EQVException);
    ASSERT_EQ(stack.LayersCount(), 3);
    EXPECT_EQ(Stack(stack), before);
    EXPECT_EQ(stack.LayersCurrent(), 2);
  }
  // Cut at every length: an error or (inside the magic) nothing loaded, never a change.
  for (size_t length = 0; length < good.size(); ++length) {
    TMemoryStream in(Bytes(good.begin(), good.begin() + length));
    try {
      // A load that does not throw must report failure, and only a cut inside the 13-byte magic
      // may do so.
      EXPECT_FALSE(stack.LayersLoadFromStream(&in)) << "cut at " << length;
      EXPECT_LT(length, 13u) << "a cut file loaded nothing without saying so";
    } catch (const EQVException&) {
    }
    ASSERT_EQ(stack.LayersCount(), 3) << "cut at " << length;
  }
  EXPECT_EQ(Stack(stack), before);
}

// A layer bitmap stored by another writer with 300 palette entries for an 8-bit palette
// image: the layer gets the first 256, and the rows and alpha after the longer palette, the
// other layer too. A palette count the data cannot hold still fails cleanly.
TEST_F(LayersFileTest, LongerStoredPaletteKeepsWhatThePaletteHolds) {
  // A 9 x 4 palette image whose index x * 20 + y reaches at most 163, at (8, 3).
  TQVBitmap paletted(9, 4, qv8p);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) paletted.SetPixels_qv8(x, y, static_cast<uint8_t>(x * 20 + y));
  // Only the last pixel gets an alpha value, so it reads back only if the alpha is found after the
  // longer palette.
  paletted.AlphaChannel()->SetPixels_qv8(8, 3, 77);
  Bytes raw = RawForm(paletted);
  Bytes palette;
  for (int32_t i = 0; i < 300; ++i)
    palette.insert(palette.end(), {static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i), static_cast<uint8_t>(7)});
  // In the raw form as this test treats it, the palette count sits at offset 16 and 256 entries of
  // three bytes start at 20; they are replaced by 300 entries where entry i is (i / 3, i modulo
  // 256, 7).
  raw.erase(raw.begin() + 20, raw.begin() + 20 + 3 * 256);
  raw.insert(raw.begin() + 20, palette.begin(), palette.end());
  const int32_t count = 300;
  std::memcpy(raw.data() + 16, &count, 4);
  std::unique_ptr<TQVBitmap> other(Coded(6, 5, 9, true));
  const Bytes otherRaw = RawForm(*other);
  RawRecord r;
  for (int32_t code : {-2, -1}) {
    SCOPED_TRACE(code);
    // Code -1 compresses each block and code -2 stores it as is; both get the size prefix.
    auto block = [code](const Bytes& b) { return SizedBlock(code == -1 ? Zlib(b) : b); };
    TMemoryStream in(BuildFile(10, code, {r, r}, {block(raw), block(otherRaw)}));
    ASSERT_TRUE(stack.LayersLoadFromStream(&in));
    ASSERT_EQ(stack.LayersCount(), 2);
    TQVBitmap* loaded = stack.GetLayer(0)->Bitmap;
    ASSERT_EQ(loaded->PixelFormat(), qv8p);
    ASSERT_EQ(loaded->Width(), 9);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(loaded->Pixels_qv8(x, y), x * 20 + y) << x << "," << y;
    EXPECT_EQ(loaded->Alpha(8, 3), 77);
    // Entry 255, for example, must be (85, 255, 7).
    for (int32_t i = 0; i < 256; ++i)
      ASSERT_EQ(loaded->Palette(i), (TRGB{static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i), 7})) << i;
    EXPECT_TRUE(SamePixels(stack.GetLayer(1)->Bitmap, other.get()));

    Bytes lying = raw;
    // A count larger than the whole raw form cannot fit, whatever the layout.
    const int32_t tooMany = 300 + static_cast<int32_t>(raw.size());
    std::memcpy(lying.data() + 16, &tooMany, 4);
    TMemoryStream bad(BuildFile(10, code, {r}, {block(lying)}));
    EXPECT_THROW(stack.LayersLoadFromStream(&bad), EQVException);
    // The two layers from the successful load stay.
    EXPECT_EQ(stack.LayersCount(), 2);
  }
}

// A zlib block whose check value is wrong is damage, unless the checks are switched off (as
// fuzz targets do, so that mutated blocks reach the bitmap reader).
TEST_F(LayersFileTest, ZlibCheckValueIsVerifiedUnlessSwitchedOff) {
  std::unique_ptr<TQVBitmap> small(Coded(7, 5, 3, true));
  Bytes packed = Zlib(RawForm(*small));
  packed.back() ^= 0x5A;  // the last byte of the Adler-32 check value
  RawRecord r;
  const Bytes file = BuildFile(10, -1, {r}, {SizedBlock(packed)});
  TMemoryStream checked(file);
  EXPECT_THROW(stack.LayersLoadFromStream(&checked), EQVException);
  EXPECT_EQ(stack.LayersCount(), 3);
  // Puts the global switch back when the test ends, even when an assertion leaves early, so later
  // tests keep checking.
  struct TRestore {
    ~TRestore() { QVReaderLimits().VerifyChecksums = true; }
  } restore;
  // The switch is global, so it affects every load until it is restored.
  QVReaderLimits().VerifyChecksums = false;
  TMemoryStream unchecked(file);
  ASSERT_TRUE(stack.LayersLoadFromStream(&unchecked));
  // Only the check value was damaged, so the decompressed pixels are still the original ones.
  EXPECT_TRUE(SamePixels(stack.GetLayer(0)->Bitmap, small.get()));
}

TEST_F(LayersFileTest, ImageFileBlocksLoadThroughTheReaders) {
  // A 127 x 64 24-bit BMP file, stored whole without a size prefix.
  const Bytes bmp = qvtest::PictureBmp(qvtest::TPictureKind::kRgb24, 127, 64);
  RawRecord r;
  // ioBMP names the reader, and 0 leaves the choice to format detection.
  for (int32_t code : {ioBMP, 0}) {
    SCOPED_TRACE(code);
    TMemoryStream in(BuildFile(10, code, {r, r}, {bmp, bmp}));
    ASSERT_TRUE(stack.LayersLoadFromStream(&in));
    ASSERT_EQ(stack.LayersCount(), 2);
    EXPECT_EQ(stack.GetLayer(1)->Bitmap->Width(), 127);
    EXPECT_EQ(stack.GetLayer(1)->Bitmap->Height(), 64);
    // Both layers load from identical blocks.
    EXPECT_EQ(stack.GetLayer(0)->Bitmap->Width(), 127);
    EXPECT_EQ(qvtest::PictureDifference(*stack.GetLayer(1)->Bitmap, qvtest::TPictureKind::kRgb24), "");
  }
}

TEST(LayerInfo, RecordRoundTripAndDamage) {
  TQVLayerStack stack;
  stack.LayersAdd(Coded(9, 4, 20, true), false);
  TQVLayer& layer = *stack.GetLayer(1);
  Distinguish(layer, 2);
  // The client area box is set so that its round trip through the record can be seen.
  layer.ClientAreaBox = TRect{1, 2, 3, 4};
  TMemoryStream s;
  // Three bytes written first show that the record and its length field work from any stream
  // position.
  s.Write("pre", 3);
  layer.SaveInfo(&s, true);
  int32_t length = 0;
  // The record begins with a 32-bit length.
  std::memcpy(&length, s.Memory() + 3, 4);
  EXPECT_EQ(length, s.Size() - 3) << "the length counts the whole record";
  EXPECT_EQ(s.Position(), s.Size()) << "left at the record's end";

  TQVLayer copy(nullptr, nullptr, false);
  s.SetPosition(3);
  copy.LoadInfo(&s);
  EXPECT_EQ(Describe(copy), Describe(layer));
  EXPECT_TRUE(copy.GUID == layer.GUID) << "the identity is restored";
  EXPECT_EQ(copy.ClientAreaBox, (TRect{1, 2, 3, 4}));
  EXPECT_TRUE(SamePixels(copy.Bitmap, layer.Bitmap));

  TMemoryStream bare;
  layer.SaveInfo(&bare, false);
  // Saving without the bitmap leaves out exactly its raw size.
  EXPECT_EQ(bare.Size(), s.Size() - 3 - layer.Bitmap->CalcRAWSize());

  // A cut record changes nothing.
  const Bytes whole(s.Memory() + 3, s.Memory() + s.Size());
  TQVLayer target(nullptr, nullptr, false);
  const std::string untouched = Describe(target);
  // Cuts at several lengths up to one byte short; each must throw and leave the target's fields as
  // they were.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{60}, size_t{100}, whole.size() - 1}) {
    TMemoryStream in(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_THROW(target.LoadInfo(&in), EQVException) << cut;
    EXPECT_EQ(Describe(target), untouched);
  }
}

}  // namespace
