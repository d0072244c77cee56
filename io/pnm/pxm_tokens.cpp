/*
 * Stream-based forms of the portable-map tokenizer: PBMReadItem runs PxmNextToken over a TStream
 * byte by byte and returns its result as a string.
 */
#include "io/pnm/pxm_tokens.h"

#include "raster/stream.h"

namespace {

// Byte by byte from a stream, stepping back by seeking.
struct TStreamSource {
  TStream& stream;
  bool GetByte(uint8_t& value) { return stream.Read(&value, 1) == 1; }
  // Used after the "#" that ends a word, so the next call reads it as a comment.
  void UngetByte() { stream.Seek(-1, TSeekOrigin::soCurrent); }
};

bool IsBlank(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b <= ' ' || b == 0x7f;
}

}  // namespace

void PxmTrimComment(std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  text = text.substr(first, last - first);
}

std::string PBMReadItem(TStream& stream) {
  TStreamSource source{stream};
  std::string text;
  const TPxmToken token = PxmNextToken(source, &text);
  // The "#" prefix tells callers a comment from a word; an empty string means the end of the
  // stream.
  if (token.kind == TPxmTokenKind::Comment) return "#" + text;
  return text;
}

int64_t PxmTokenNumber(const std::string& word) {
  if (word.empty()) return -1;
  int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    // Once the cap is reached, further digits keep the value at kPxmNumberCap instead of
    // overflowing.
    value = std::min<int64_t>(value * 10 + (c - '0'), kPxmNumberCap);
  }
  return value;
}
