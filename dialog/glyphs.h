// The small pictures of the preview's buttons, 16 x 16 pixels 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kGlyphSize = 16;
// A magnifying glass ("IDB_PREVIEW").
std::vector<uint32_t> PreviewGlyph();
// A play triangle ("IDB_PLAY").
std::vector<uint32_t> PlayGlyph();
