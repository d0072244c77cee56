// Interface words of the dialogs: one table indexed by number with a column per language,
// English being the fallback, and the user's regional settings the texts follow (language,
// thousands separator).
#pragma once

#include <cstdint>
#include <string>

enum TMsgLanguage {
  msSystem,  // the language of the user's regional setting
  msEnglish,
  msItalian,
  msGerman,
  msFrench,
  msSpanish,
  msPortuguese
};

// The process-wide language of the dialogs [msSystem].
TMsgLanguage QVMsgLanguage();
void QVSetMsgLanguage(TMsgLanguage language);

// Word `index` in the current language; English when that language lacks it; "" for an
// index the table does not hold.
std::string QVWord(int32_t index);

// The regional settings the texts follow.
struct TQVUserLocale {
  std::string Language = "en";  // primary language, lower case ("en", "de", ...)
  std::string ThousandsSeparator;
  std::string Grouping;  // digits per group from the right, as the C library gives it
};
// Read from the system on first use.
const TQVUserLocale& QVUserLocale();
// Replaces the settings read from the system (tests; a changed regional setting).
void QVSetUserLocale(const TQVUserLocale& locale);

// Whether the texts are English: chosen explicitly, or the system setting with an
// English locale.
bool QVInterfaceIsEnglish();

// A count with the locale's thousands separators ("1,000").
std::string QVFormatThousands(int64_t value);
