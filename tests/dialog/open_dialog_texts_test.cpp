// The file-type list built from the registry and the preview's information lines, word
// for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dialog/interface_words.h"
#include "dialog/open_dialog_texts.h"
#include "io/format_table.h"
#include "io/io_params.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "platform/file_dialog.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// English texts with a thousands comma, restored afterwards.
struct EnglishLocale {
  EnglishLocale() : saved(QVUserLocale()), savedLanguage(QVMsgLanguage()) {
    QVSetUserLocale({"en", ",", "\3"});
    QVSetMsgLanguage(msSystem);
  }
  ~EnglishLocale() {
    QVSetUserLocale(saved);
    QVSetMsgLanguage(savedLanguage);
  }
  TQVUserLocale saved;
  TMsgLanguage savedLanguage;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "*.a;*.b" from a registry row's "A;B".
std::string Patterns(const std::string& extensions) {
  std::string out;
  size_t start = 0;
  while (start <= extensions.size()) {
    size_t end = extensions.find(';', start);
    if (end == std::string::npos) end = extensions.size();
    if (end > start) out += (out.empty() ? "*." : ";*.") + Lower(extensions.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(OpenFilter, DefaultListIsAllImagesAllFilesJpegThenRegistryOrderThenVideos) {
  EnglishLocale english;
  QVInitFileFormats();
  const Pairs pairs = SplitDialogFilter(QVBuildOpenFilter(-1, qvsfImagesAndVideos, ""));

  // What the registry says: every row with extensions and a reader, JPEG first.
  Pairs expected;
  std::string all;
  for (const auto& row : QVFileFormats()) {
    if (row->Extensions.empty() || !row->ReadFunction) continue;
    const std::string p = Patterns(row->Extensions);
    all += p + ";";
    const std::string shown = row->FileType == ioRAW ? "*.cr2;*.crw;*.dng;*.nef;*.raw;*.orf;*.nrw..." : p;
    std::pair<std::string, std::string> entry{row->FullName + " (" + shown + ")", p};
    if (row->FileType == ioJPEG) expected.insert(expected.begin(), entry);
    else expected.push_back(entry);
  }
  all += "*.avi;*.mpeg;*.mpg;*.wmv";
  expected.push_back({"Video for Windows (*.avi)", "*.avi"});
  expected.push_back({"MPEG Video (*.mpeg;*.mpg)", "*.mpeg;*.mpg"});
  expected.push_back({"Windows Media Video (*.wmv)", "*.wmv"});
  expected.insert(expected.begin(), {"All Files (*.*)", "*.*"});
  expected.insert(expected.begin(), {"All Common Graphic Files", all});
  EXPECT_EQ(pairs, expected);

  // The fixed points: TIFF patterns lead the common list, JPEG is third, writers-only and
  // extension-less rows are absent.
  ASSERT_GE(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].second.rfind("*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*.gif;*.jpg;", 0), 0u);
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"JPEG Image (*.jpg;*.jpeg;*.jpe;*.jif)",
                                                             "*.jpg;*.jpeg;*.jpe;*.jif"}));
  EXPECT_EQ(pairs[3].first, "TIFF Image (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)");
  for (const auto& [description, patterns] : pairs) {
    EXPECT_EQ(description.find("PostScript"), std::string::npos);
    EXPECT_EQ(description.find("Raw Bitmap"), std::string::npos);
    EXPECT_EQ(patterns.find("*.pdf"), std::string::npos);
  }
  EXPECT_NE(pairs[0].second.find("*.bmp;*.dib;*.rle;"), std::string::npos);
}

TEST(OpenFilter, EveryReaderEntryHasItsOwnEntryAndItsPatternsInTheCommonList) {
  EnglishLocale english;
  QVInitFileFormats();
  const Pairs pairs = SplitDialogFilter(QVBuildOpenFilter(-1, qvsfImagesAndVideos, ""));
  ASSERT_FALSE(pairs.empty());
  const std::string common = pairs[0].second + ";";
  ASSERT_FALSE(QVReaderEntries().empty());
  for (const TQVReaderEntry* entry : QVReaderEntries()) {
    SCOPED_TRACE(entry->Format.FullName);
    const std::string patterns = Patterns(entry->Format.Extensions);
    const std::pair<std::string, std::string> own{entry->Format.FullName + " (" + patterns + ")", patterns};
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), own), pairs.end());
    EXPECT_NE(common.find(patterns + ";"), std::string::npos);
    // Limited to the entry's type, the list leads with the entry.
    const Pairs limited = SplitDialogFilter(QVBuildOpenFilter(entry->Format.FileType, qvsfImagesOnly, ""));
    ASSERT_FALSE(limited.empty());
    EXPECT_EQ(limited[0], own);
  }
}

TEST(OpenFilter, VariantsOfTheList) {
  EnglishLocale english;
  QVInitFileFormats();
  const std::string bmp = "Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle";

  // Limited to one type: that entry, all common files, all files, nothing else.
  const Pairs limited = SplitDialogFilter(QVBuildOpenFilter(ioBMP, qvsfImagesAndVideos, ""));
  ASSERT_EQ(limited.size(), 3u);
  EXPECT_EQ(limited[0].first + "|" + limited[0].second, bmp);
  EXPECT_EQ(limited[1].first, "All Common Graphic Files");
  EXPECT_EQ(limited[2], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
  // A limit that names no row leaves an empty first description.
  EXPECT_EQ(QVBuildOpenFilter(ioPDF, qvsfImagesOnly, "").rfind("|All Common Graphic Files|", 0), 0u);

  // Images only: no video entry and no video pattern.
  const std::string images = QVBuildOpenFilter(-1, qvsfImagesOnly, "");
  EXPECT_EQ(images.find("avi"), std::string::npos);
  EXPECT_EQ(images.find("wmv"), std::string::npos);

  // Videos only: the two fixed entries then the three videos.
  EXPECT_EQ(QVBuildOpenFilter(-1, qvsfVideosOnly, ""),
            "All Common Graphic Files|*.avi;*.mpeg;*.mpg;*.wmv|All Files (*.*)|*.*"
            "|Video for Windows (*.avi)|*.avi|MPEG Video (*.mpeg;*.mpg)|*.mpeg;*.mpg"
            "|Windows Media Video (*.wmv)|*.wmv");

  // All only: the common entry is left out.
  EXPECT_EQ(QVBuildOpenFilter(-1, qvsfAllOnly, "").rfind("All Files (*.*)|*.*|JPEG Image", 0), 0u);

  // Extended filters (trimmed) go last; their patterns join the common list.
  const std::string ext = QVBuildOpenFilter(-1, qvsfImagesAndVideos, "  Raw dumps (*.dmp)|*.dmp;*.dump  ");
  const Pairs pairs = SplitDialogFilter(ext);
  EXPECT_EQ(pairs.back(), (std::pair<std::string, std::string>{"Raw dumps (*.dmp)", "*.dmp;*.dump"}));
  const std::string& common = pairs[0].second;
  EXPECT_EQ(common.substr(common.size() - std::string("*.wmv;*.dmp;*.dump").size()), "*.wmv;*.dmp;*.dump");
}

TEST(OpenFilter, IndexOfAnExtensionOrAType) {
  QVInitFileFormats();
  const std::string filter = QVBuildOpenFilter(-1, qvsfImagesAndVideos, "");
  const Pairs pairs = SplitDialogFilter(filter);
  auto indexOf = [&](const std::string& prefix) {
    for (size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].first.rfind(prefix, 0) == 0) return static_cast<int32_t>(i + 1);
    return 0;
  };
  // The first entry holding the pattern: the common list holds every image extension.
  EXPECT_EQ(QVFilterIndexOfExt(filter, "jpg"), 1);
  EXPECT_EQ(QVFilterIndexOfExt(filter, ".BMP"), 1);
  EXPECT_EQ(QVFilterIndexOfExt(filter, "xyz"), 0);
  EXPECT_EQ(QVFilterIndexOfExt(filter, ""), 0);
  // Without the common list the format's own entry is found.
  const std::string allOnly = QVBuildOpenFilter(-1, qvsfAllOnly, "");
  EXPECT_EQ(QVFilterIndexOfExt(allOnly, "jpe"), 2);
  EXPECT_EQ(QVFilterIndexOfExt(allOnly, "anything"), 0);  // "*.*" is no "*.anything"
  EXPECT_EQ(QVFilterIndexOfFileType(filter, ioJPEG), 3);
  EXPECT_EQ(QVFilterIndexOfFileType(filter, ioBMP), indexOf("Windows Bitmap ("));
  EXPECT_EQ(QVFilterIndexOfFileType(filter, ioPDF), 0);
  EXPECT_EQ(QVFilterIndexOfFileType(filter, 999), 0);
}

// ---------------------------------------------------------------------------
TIOParams Params(TIOFileType type, int32_t w, int32_t h, int32_t samples, int32_t bits) {
  TIOParams p;
  p.FileType = type;
  p.Width = p.OriginalWidth = w;
  p.Height = p.OriginalHeight = h;
  p.SamplesPerPixel = samples;
  p.BitsPerSample = bits;
  return p;
}

TEST(PreviewTexts, TheThreeLinesWordForWord) {
  EnglishLocale english;
  QVInitFileFormats();
  TIOParams jpeg = Params(ioJPEG, 640, 480, 3, 8);
  jpeg.JPEG_ColorSpace = ioJPEG_YCbCr;
  TQVPreviewTexts t = QVPreviewTexts(jpeg, 1, 100000);
  EXPECT_EQ(t.Format, "JPEG Image (JPEG) YCbCr");
  EXPECT_EQ(t.Size, "640 x 480 pixels, 16M Colors");
  EXPECT_EQ(t.Sizes, "97 KB (File), 900 KB (Mem)");
  // Read at a quarter for the preview: the lines still tell the whole image.
  jpeg.Width = 160;
  jpeg.Height = 120;
  t = QVPreviewTexts(jpeg, 1, 100000);
  EXPECT_EQ(t.Size, "640 x 480 pixels, 16M Colors");
  EXPECT_EQ(t.Sizes, "97 KB (File), 900 KB (Mem)");

  struct Case {
    const char* name;
    TIOParams params;
    int32_t frames;
    int64_t fileSize;
    const char* size;
    const char* sizes;
  };
  TIOParams noSize = Params(ioGIF, 0, 0, 1, 8);
  TIOParams bits48 = Params(ioPNG, 10, 10, 3, 16);
  TIOParams rgba = Params(ioPNG, 3, 1, 4, 8);
  TIOParams mono = Params(ioBMP, 100, 2, 1, 1);
  const Case cases[] = {
      // 1 000 bytes in bytes, with the separator; a palette image counts 2^8 colours.
      {"bytes", Params(ioBMP, 16, 16, 1, 8), 1, 1000, "16 x 16 pixels, 256 Colors", "1,000 bytes (File), 768 bytes (Mem)"},
      {"frames", Params(ioGIF, 20, 10, 1, 8), 3, 1023, "20 x 10 pixels, 3 frames, 256 Colors", "1,023 bytes (File), 600 bytes (Mem)"},
      {"frames alone", noSize, 2, 1024, "2 frames, 256 Colors", "1 KB (File), 0 bytes (Mem)"},
      {"48 bit", bits48, 1, 5000000, "10 x 10 pixels, 48 bit Colors", "4,882 KB (File), 320 bytes (Mem)"},
      {"four samples", rgba, 1, 0, "3 x 1 pixels, 16M Colors", "0 bytes (File), 12 bytes (Mem)"},
      // One bit per pixel: rows of 100 bits take 4 longwords.
      {"one bit", mono, 1, 62, "100 x 2 pixels, 2 Colors", "62 bytes (File), 32 bytes (Mem)"},
  };
  for (const Case& c : cases) {
    t = QVPreviewTexts(c.params, c.frames, c.fileSize);
    EXPECT_EQ(t.Size, c.size) << c.name;
    EXPECT_EQ(t.Sizes, c.sizes) << c.name;
  }
  EXPECT_EQ(QVPreviewTexts(mono, 1, 0).Format, "Windows Bitmap (BMP) ver.3");
  EXPECT_EQ(QVPreviewTexts(Params(ioUnknown, 1, 1, 3, 8), 1, 0).Format, "");
}

TEST(PreviewTexts, SixteenMillionIsWrittenOutOutsideEnglish) {
  EnglishLocale english;
  TIOParams rgb = Params(ioBMP, 2, 2, 3, 8);
  QVSetUserLocale({"de", ".", "\3"});
  EXPECT_EQ(QVPreviewTexts(rgb, 1, 1234567).Size, "2 x 2 pixels, 16.777.216 Colors");
  EXPECT_EQ(QVPreviewTexts(rgb, 1, 1234567).Sizes, "1.205 KB (File), 16 bytes (Mem)");
  // English chosen explicitly wins over the locale.
  QVSetMsgLanguage(msEnglish);
  EXPECT_EQ(QVPreviewTexts(rgb, 1, 0).Size, "2 x 2 pixels, 16M Colors");
  // Another language chosen explicitly writes the number even with an English locale.
  QVSetUserLocale({"en", ",", "\3"});
  QVSetMsgLanguage(msGerman);
  EXPECT_EQ(QVPreviewTexts(rgb, 1, 0).Size, "2 x 2 pixels, 16,777,216 Colors");
}

TEST(PreviewTexts, ThousandsGrouping) {
  EnglishLocale english;
  const struct {
    TQVUserLocale locale;
    int64_t value;
    const char* text;
  } cases[] = {
      {{"en", ",", "\3"}, 999, "999"},
      {{"en", ",", "\3"}, 1000, "1,000"},
      {{"en", ",", "\3"}, -1234567, "-1,234,567"},
      {{"en", "", ""}, 1234567, "1234567"},
      // Indian grouping: three, then twos.
      {{"hi", ",", "\3\2"}, 123456789, "12,34,56,789"},
  };
  for (const auto& c : cases) {
    QVSetUserLocale(c.locale);
    EXPECT_EQ(QVFormatThousands(c.value), c.text);
  }
  QVSetUserLocale({"en", ",", "\3"});
  EXPECT_EQ(QVByteSizeText(1023), "1,023 bytes");
  EXPECT_EQ(QVByteSizeText(1024), "1 KB");
  EXPECT_EQ(QVByteSizeText(int64_t{1024} * 1024 * 1024 * 5), "5,242,880 KB");
}

}  // namespace
