/*
 * Builds the open dialog's type list from the format registry and fixed video entries, finds an
 * entry's 1-based index by extension or by file type, and composes the preview's three information
 * lines from image parameters. A filter string alternates descriptions and pattern lists, all
 * joined by "|". EntryPatterns takes the odd parts, so the index lookups count entries the same
 * way QVBuildOpenFilter lays them out.
 */
#include "dialog/open_dialog_texts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "dialog/interface_words.h"
#include "io/io_params.h"
#include "io/registry.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Always returns at least one part: "" gives one empty part, and "a|" gives "a" and "".
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// The pattern lists of a filter, one per entry.
std::vector<std::string> EntryPatterns(const std::string& filter) {
  const std::vector<std::string> parts = Split(filter, '|');
  std::vector<std::string> patterns;
  // A trailing description with no pattern list after it yields no entry.
  for (size_t i = 1; i < parts.size(); i += 2) patterns.push_back(parts[i]);
  return patterns;
}

}  // namespace

std::string QVBuildOpenFilter(TIOFileType limitToType, TQVShowFormats showFormats,
                              const std::string& extendedFilters) {
  std::string entries, allImages, limited;
  if (showFormats != qvsfVideosOnly) {
    for (const auto& row : QVFileFormats()) {
      // Formats with no extensions or no read function are left out of both the entries and the
      // all-images list.
      if (row->Extensions.empty() || !row->ReadFunction) continue;
      std::string patterns;
      for (const std::string& ext : Split(row->Extensions, ';')) {
        if (ext.empty()) continue;
        // Extensions "JPG;jpeg" become "*.jpg;*.jpeg", and each pattern also joins the all-images
        // list.
        const std::string pattern = "*." + Lower(ext);
        patterns += (patterns.empty() ? "" : ";") + pattern;
        allImages += pattern + ";";
      }
      const std::string shown = row->FilterText.empty() ? patterns : row->FilterText;
      const std::string entry = "|" + row->FullName + " (" + shown + ")|" + patterns;
      // The leading format goes in front of the entries collected so far.
      entries = row->FilterFirst ? entry + entries : entries + entry;
      // Keeps the entry without its leading "|" so that it can open the limited string.
      if (row->FileType == limitToType) limited = entry.substr(1);
    }
  }
  if (showFormats != qvsfImagesOnly) {
    allImages += "*.avi;";
    entries += "|" + QVWord(125) + " (*.avi)|*.avi";
    allImages += "*.mpeg;*.mpg;";
    entries += "|MPEG Video (*.mpeg;*.mpg)|*.mpeg;*.mpg";
    allImages += "*.wmv;";
    entries += "|Windows Media Video (*.wmv)|*.wmv";
  }
  const std::string extended = Trim(extendedFilters);
  // Extended filters are appended as given, and each non-empty pattern list of theirs joins the
  // all-images list.
  if (!extended.empty()) {
    entries += "|" + extended;
    const std::vector<std::string> patterns = EntryPatterns(extended);
    for (const std::string& p : patterns) {
      if (!p.empty()) allImages += p + ";";
    }
  }
  std::string allEntry;
  if (showFormats != qvsfAllOnly) {
    // Drops the trailing ";". With no formats at all, the all-images entry has an empty pattern
    // list.
    if (!allImages.empty()) allImages.pop_back();
    allEntry = QVWord(131) + "|" + allImages + "|";
  }
  const std::string allFiles = QVWord(132) + " (*.*)|*.*";
  // Only the limited type's entry, the all-images entry and all files remain. The registry and
  // video entries are dropped.
  if (limitToType >= 0) return limited + "|" + allEntry + allFiles;
  return allEntry + allFiles + entries;
}

int32_t QVFilterIndexOfExt(const std::string& filter, const std::string& ext) {
  std::string e = Lower(ext);
  // ".PNG" becomes "png" and is looked up as "*.png". An empty extension matches nothing and gives
  // 0.
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty()) return 0;
  const std::string wanted = "*." + e;
  const std::vector<std::string> patterns = EntryPatterns(filter);
  for (size_t i = 0; i < patterns.size(); ++i) {
    for (const std::string& p : Split(patterns[i], ';')) {
      // Patterns are trimmed and lowercased, so " *.PNG" still matches.
      if (Lower(Trim(p)) == wanted) return static_cast<int32_t>(i + 1);
    }
  }
  return 0;
}

int32_t QVFilterIndexOfFileType(const std::string& filter, TIOFileType fileType) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr) return 0;
  // The type's own entry: the first whose description is the row's name.
  const std::vector<std::string> parts = Split(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    // This is a prefix test on the description. Parts index 4 is the third entry, since 4 / 2 + 1
    // = 3.
    if (parts[i].rfind(row->FullName + " (", 0) == 0) return static_cast<int32_t>(i / 2 + 1);
  }
  return 0;
}

std::string QVByteSizeText(int64_t size) {
  // The size is divided by 1024 and truncated, so 1536 bytes reads as 1 KB.
  if (size < 1024) return QVFormatThousands(size) + " bytes";
  return QVFormatThousands(size / 1024) + " KB";
}

TQVPreviewTexts QVPreviewTexts(const TIOParams& params, int32_t frames, int64_t fileSize) {
  TQVPreviewTexts texts;
  std::string size;
  if (params.OriginalWidth > 0 && params.OriginalHeight > 0) {
    size = std::to_string(params.OriginalWidth) + " x " + std::to_string(params.OriginalHeight) + " " + QVWord(139);
  }
  if (frames > 1) {
    const std::string count = std::to_string(frames) + " " + QVWord(140);
    size = size.empty() ? count : size + ", " + count;
  }

  std::string colors;
  const int32_t samples = params.SamplesPerPixel, bits = params.BitsPerSample;
  // Three 16-bit samples get a fixed label instead of a count, because 1 << 48 colours would be
  // written in full.
  if (samples == 3 && bits == 16) {
    colors = "48 bit";
  } else {
    const int64_t totalBits = int64_t{samples} * bits;
    int64_t count = 0;
    // Four 8-bit samples are counted like 24 bits, 16777216, so an alpha channel does not change
    // the count.
    if (samples == 4 && bits == 8) {
      count = 16777216;
    } else if (totalBits > 0 && totalBits < 63) {
      // Images of 31 bits and more other than the two above would not fit a 32-bit count:
      // their count is still written in full here.
      count = int64_t{1} << totalBits;
    }
    // The short "16M" form appears only for that exact count and only in an English interface.
    if (count > 0) colors = (count == 16777216 && QVInterfaceIsEnglish()) ? "16M" : QVFormatThousands(count);
  }
  if (!colors.empty()) colors += " " + QVWord(58);
  // The ", " separator is used only when both the size and the colours are present.
  texts.Size = size.empty() || colors.empty() ? size + colors : size + ", " + colors;

  // Memory of the whole image as a bitmap of 1 or 24 bits per pixel with rows rounded to
  // 32 bits: a preview read reduced still counts at its full size.
  const int64_t b = (bits == 1 && samples == 1) ? 1 : 24;
  const bool original = params.OriginalWidth > 0 && params.OriginalHeight > 0;
  const int64_t w = std::max<int64_t>(original ? params.OriginalWidth : params.Width, 0);
  const int64_t h = std::max<int64_t>(original ? params.OriginalHeight : params.Height, 0);
  // For 640 x 480 at 24 bits, (640 * 24 + 31) / 32 = 480 words, so 1920 bytes a row, and 921,600
  // bytes in all shows as "900 KB".
  const int64_t memory = h * ((w * b + 31) / 32) * 4;
  texts.Sizes = QVByteSizeText(fileSize) + " (" + QVWord(126) + "), " + QVByteSizeText(memory) + " (" +
                QVWord(127) + ")";
  texts.Format = params.GetFileTypeStr();
  return texts;
}
