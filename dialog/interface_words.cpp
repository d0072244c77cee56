/*
 * Serves interface words and the user's regional settings. QVWord looks each index up in one
 * English table, whatever language is chosen. The language choice is a process-wide value that
 * starts as msSystem, and QVInterfaceIsEnglish combines it with the locale's language. The locale
 * is read once, on first use, from the C++ locale named by the empty string; a mutex guards
 * reading and replacing it. QVFormatThousands groups digits using that locale's separator and
 * grouping.
 */
#include "dialog/interface_words.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <map>
#include <mutex>

namespace {

// English words; the other columns of the table are empty, so they fall back here.
const std::map<int32_t, const char*>& EnglishWords() {
  static const std::map<int32_t, const char*> words = {
      {0, "Preview"},   {45, "Advanced"},  {58, "Colors"},    {87, "Animate"},
      {125, "Video for Windows"},          {126, "File"},     {127, "Mem"},
      {131, "All Common Graphic Files"},   {132, "All Files"}, {139, "pixels"},
      {140, "frames"},  {145, "Fit"},
  };
  return words;
}

TMsgLanguage& Language() {
  static TMsgLanguage language = msSystem;
  return language;
}

std::mutex& LocaleLock() {
  static std::mutex lock;
  return lock;
}

TQVUserLocale SystemLocale() {
  TQVUserLocale result;
  try {
    const std::locale user("");
    std::string name = user.name();
    // "de_DE.UTF-8" -> "de"; "C" and "POSIX" have no language of their own.
    const size_t cut = name.find_first_of("_.@");
    std::string language = name.substr(0, cut);
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    result.Language = (language.empty() || language == "c" || language == "posix") ? "en" : language;
    const auto& punct = std::use_facet<std::numpunct<char>>(user);
    result.Grouping = punct.grouping();
    // The separator is kept only when the locale groups digits, so an empty Grouping also leaves
    // ThousandsSeparator empty.
    if (!result.Grouping.empty()) result.ThousandsSeparator = std::string(1, punct.thousands_sep());
  } catch (...) {
    // An unknown locale name: English without separators.
  }
  return result;
}

TQVUserLocale& UserLocale() {
  // Read from the system on the first call only; QVSetUserLocale replaces it after that.
  static TQVUserLocale locale = SystemLocale();
  return locale;
}

}  // namespace

TMsgLanguage QVMsgLanguage() { return Language(); }
void QVSetMsgLanguage(TMsgLanguage language) { Language() = language; }

std::string QVWord(int32_t index) {
  // Only the English column is filled: every language falls back to it.
  const auto it = EnglishWords().find(index);
  return it == EnglishWords().end() ? std::string() : std::string(it->second);
}

const TQVUserLocale& QVUserLocale() {
  std::lock_guard<std::mutex> hold(LocaleLock());
  return UserLocale();
}

void QVSetUserLocale(const TQVUserLocale& locale) {
  std::lock_guard<std::mutex> hold(LocaleLock());
  UserLocale() = locale;
}

bool QVInterfaceIsEnglish() {
  switch (QVMsgLanguage()) {
    case msEnglish: return true;
    case msSystem: return QVUserLocale().Language == "en";
    default: return false;
  }
}

std::string QVFormatThousands(int64_t value) {
  const TQVUserLocale& locale = QVUserLocale();
  const bool negative = value < 0;
  // The magnitude as unsigned, so the smallest value has one too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (!locale.ThousandsSeparator.empty() && !locale.Grouping.empty()) {
    std::string grouped;
    size_t groupIndex = 0;
    // Each Grouping byte is a digit count for one group, starting at the right. A size of 0, or of
    // 127 and above, stops inserting separators.
    int groupSize = static_cast<unsigned char>(locale.Grouping[0]);
    int inGroup = 0;
    // Example: 1234567 with Grouping "\3" and separator ",": digits are taken from the right, and
    // a separator goes in before every fourth one, giving 1,234,567.
    for (size_t i = digits.size(); i-- > 0;) {
      // Example with Grouping "\3\2": the first group has 3 digits, then groups of 2 repeat, so
      // 1234567 becomes 12,34,567.
      if (groupSize > 0 && groupSize < 127 && inGroup == groupSize) {
        grouped.insert(0, locale.ThousandsSeparator);
        inGroup = 0;
        // The last group size repeats.
        if (groupIndex + 1 < locale.Grouping.size()) {
          ++groupIndex;
          groupSize = static_cast<unsigned char>(locale.Grouping[groupIndex]);
        }
      }
      grouped.insert(grouped.begin(), digits[i]);
      ++inGroup;
    }
    digits = grouped;
  }
  return negative ? "-" + digits : digits;
}
