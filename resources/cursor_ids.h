// The ids under which the program's own cursors are registered: resource entry i (1 to 37,
// QVCursorResourceNames) gets kFirstCursorId - 1 + i. The names say what each shows.
#pragma once

#include <cstdint>

#include "resources/cursor_glyphs.h"

inline constexpr int32_t kCursorHand = kFirstCursorId + 4;         // "MANO": dragging scrolls
inline constexpr int32_t kCursorViewCross = kFirstCursorId + 7;    // "CROCE3": the view's own
inline constexpr int32_t kCursorSizeNWSE = kFirstCursorId + 8;     // "MOVE2": corner grips
inline constexpr int32_t kCursorSizeNS = kFirstCursorId + 9;       // "MOVEY": top and bottom
inline constexpr int32_t kCursorSizeNESW = kFirstCursorId + 10;    // "MOVE1": the other corners
inline constexpr int32_t kCursorSizeWE = kFirstCursorId + 11;      // "MOVEX": left and right
inline constexpr int32_t kCursorMove = kFirstCursorId + 12;        // "MOVE": a layer moves
// "ROT1" to "ROT4": rotation around the centre, from below left, above right, below right
// and above left of it.
inline constexpr int32_t kCursorRotateBelowLeft = kFirstCursorId + 33;
inline constexpr int32_t kCursorRotateAboveRight = kFirstCursorId + 34;
inline constexpr int32_t kCursorRotateBelowRight = kFirstCursorId + 35;
inline constexpr int32_t kCursorRotateAboveLeft = kFirstCursorId + 36;
