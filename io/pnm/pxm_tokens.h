// The token grammar of portable maps: a token is a run of ASCII letters and digits; "#"
// starts a comment that runs to the end of the line (carriage return, line feed or the end
// of the data); every other byte separates tokens. A comment may stand wherever a separator
// may, so a "#" that ends a word is left for the next token.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

class TStream;

enum class TPxmTokenKind { End, Word, Comment };

struct TPxmToken {
  TPxmTokenKind kind = TPxmTokenKind::End;
  // A word's decimal value, -1 when it is not a number; words of more digits than any image
  // can use saturate at kPxmNumberCap.
  int64_t number = -1;
  // The word ended at a "#", which is left unread.
  bool endedAtHash = false;
};

inline constexpr int64_t kPxmNumberCap = int64_t{1} << 40;
// Longest word and comment text kept; the rest is read and dropped.
inline constexpr size_t kPxmMaxWord = 64;
inline constexpr size_t kPxmMaxComment = 65536;

// Drops blanks and control bytes at both ends of a comment's text.
void PxmTrimComment(std::string& text);

// Reads the next token from a source with GetByte(uint8_t&) and UngetByte(). With text given,
// it receives the word, or the comment without its "#", trimmed of blanks and control bytes.
template <class TSource>
TPxmToken PxmNextToken(TSource& source, std::string* text) {
  TPxmToken token;
  if (text != nullptr) text->clear();
  uint8_t c = 0;
  auto isWordByte = [](uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  };
  do {
    if (!source.GetByte(c)) return token;
  } while (c != '#' && !isWordByte(c));

  if (c == '#') {
    token.kind = TPxmTokenKind::Comment;
    while (source.GetByte(c) && c != '\r' && c != '\n')
      if (text != nullptr && text->size() < kPxmMaxComment) text->push_back(static_cast<char>(c));
    if (text != nullptr) PxmTrimComment(*text);
    return token;
  }

  token.kind = TPxmTokenKind::Word;
  bool digits = true;
  int64_t value = 0;
  for (;;) {
    if (c >= '0' && c <= '9') {
      value = value >= kPxmNumberCap ? kPxmNumberCap
                                     : std::min<int64_t>(value * 10 + (c - '0'), kPxmNumberCap);
    } else {
      digits = false;
    }
    if (text != nullptr && text->size() < kPxmMaxWord) text->push_back(static_cast<char>(c));
    if (!source.GetByte(c)) break;
    if (!isWordByte(c)) {
      if (c == '#') {
        source.UngetByte();
        token.endedAtHash = true;
      }
      break;
    }
  }
  token.number = digits ? value : -1;
  return token;
}

// The next token of a portable map read from the stream as text: "#" and the trimmed
// comment for a comment, empty at the end of the stream.
std::string PBMReadItem(TStream& stream);

// A word's decimal value: -1 when it is empty or not all digits, saturated at kPxmNumberCap.
int64_t PxmTokenNumber(const std::string& word);
