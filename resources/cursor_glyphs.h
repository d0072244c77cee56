// The program's cursors, drawn in code: black strokes with a white rim on a transparent
// 32 x 32 field, pixels 0xAARRGGBB, top row first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TQVCursorGlyph {
  int32_t Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<uint32_t> Pixels;
  bool Empty() const { return Pixels.empty(); }
};

inline constexpr int32_t kCursorResourceCount = 37;
// Cursor id of resource entry i (1 to 37) is kFirstCursorId - 1 + i.
inline constexpr int32_t kFirstCursorId = 1778;

// Resource names in registration order; a few names appear twice and give the same image.
const std::array<const char*, kCursorResourceCount>& QVCursorResourceNames();

// The cursor drawn for a resource name; empty for a name that is not one of the program's.
TQVCursorGlyph QVDrawCursorGlyph(const std::string& name);
