// The program's cursor images: every registered name draws, and the four rotation arrows are
// the same arc turned towards each quadrant.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/cursor_glyphs.h"

namespace {

TEST(CursorGlyphs, EveryResourceDrawsAVisibleImageWithItsHotSpotInside) {
  std::set<std::vector<uint32_t>> distinct;
  std::set<std::string> names;
  for (const char* name : QVCursorResourceNames()) {
    const TQVCursorGlyph g = QVDrawCursorGlyph(name);
    ASSERT_FALSE(g.Empty()) << name;
    EXPECT_EQ(g.Pixels.size(), size_t(g.Width) * g.Height) << name;
    EXPECT_TRUE(g.HotX >= 0 && g.HotX < g.Width && g.HotY >= 0 && g.HotY < g.Height) << name;
    int black = 0, white = 0, other = 0;
    for (uint32_t p : g.Pixels) {
      if (p == 0xFF000000u)
        ++black;
      else if (p == 0xFFFFFFFFu)
        ++white;
      else if (p != 0)
        ++other;
    }
    // Black strokes on a white rim, the rest transparent.
    EXPECT_GT(black, 20) << name;
    EXPECT_GT(white, 20) << name;
    EXPECT_EQ(other, 0) << name;
    names.insert(name);
    distinct.insert(g.Pixels);
  }
  // 37 entries name 35 resources (two names repeat); each resource has an image of its own.
  EXPECT_EQ(names.size(), 35u);
  EXPECT_EQ(distinct.size(), 35u);
  EXPECT_TRUE(QVDrawCursorGlyph("NOSUCH").Empty());
  EXPECT_TRUE(QVDrawCursorGlyph("1804").Empty());
}

TEST(CursorGlyphs, RotationArrowsAreMirrorImagesPointingRoundTheirQuadrant) {
  const TQVCursorGlyph rot4 = QVDrawCursorGlyph("ROT4");  // left of and above the centre
  auto mirrored = [&](bool mx, bool my) {
    std::vector<uint32_t> out(rot4.Pixels.size());
    for (int y = 0; y < rot4.Height; ++y)
      for (int x = 0; x < rot4.Width; ++x)
        out[y * rot4.Width + x] = rot4.Pixels[(my ? rot4.Height - 1 - y : y) * rot4.Width +
                                              (mx ? rot4.Width - 1 - x : x)];
    return out;
  };
  EXPECT_EQ(QVDrawCursorGlyph("ROT1").Pixels, mirrored(false, true));  // left, below
  EXPECT_EQ(QVDrawCursorGlyph("ROT2").Pixels, mirrored(true, false));  // right, above
  EXPECT_EQ(QVDrawCursorGlyph("ROT3").Pixels, mirrored(true, true));   // right, below
  // The arc of ROT4 bulges towards the top-left: ink near that corner's diagonal, none at
  // the opposite corner where the centre lies.
  auto ink = [&](int x, int y) { return rot4.Pixels[y * rot4.Width + x] == 0xFF000000u; };
  int nearArc = 0;
  for (int d = 12; d <= 15; ++d) nearArc += ink(d, d);
  EXPECT_GT(nearArc, 0);
  EXPECT_FALSE(ink(28, 28));
}

}  // namespace
