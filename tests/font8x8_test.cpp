#include "platform/font8x8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::FONT_8X8;

constexpr int POINTER = 0x1A;

bool printable(int code) { return code == POINTER || (code >= 0x21 && code <= 0x7E); }

bool blank(int code) {
  for (const std::uint8_t row : FONT_8X8[static_cast<std::size_t>(code)]) {
    if (row != 0) return false;
  }
  return true;
}

std::string name(int code) {
  return code == POINTER ? std::string("pointer") : std::string("'") + static_cast<char>(code) + "'";
}

TEST(Font8x8, PrintableCharactersAreDrawnAndEverythingElseIsBlank) {
  for (int code = 0; code < 256; ++code) {
    if (printable(code)) {
      EXPECT_FALSE(blank(code)) << name(code);
    } else {
      EXPECT_TRUE(blank(code)) << "code " << code;
    }
  }
}

TEST(Font8x8, NoTwoCharactersLookAlike) {
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (printable(a) && printable(b)) {
        EXPECT_NE(FONT_8X8[static_cast<std::size_t>(a)], FONT_8X8[static_cast<std::size_t>(b)])
            << name(a) << " and " << name(b);
      }
    }
  }
}

// Neighbouring cells must not run together: the right-hand column is
// spacing for every character but the underline, which is meant to join up;
// capitals, digits and the pointer also keep the bottom row clear, so lines
// of text stay apart. This also pins the orientation: bit 7 is the left.
TEST(Font8x8, CellsKeepTheirSpacing) {
  for (int code = 0; code < 256; ++code) {
    const auto& glyph = FONT_8X8[static_cast<std::size_t>(code)];
    if (code != '_') {
      for (int r = 0; r < 8; ++r) EXPECT_EQ(glyph[static_cast<std::size_t>(r)] & 0x01, 0) << name(code) << " row " << r;
    }
    const bool tall = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == POINTER;
    if (tall) {
      EXPECT_EQ(glyph[7], 0) << name(code);
      EXPECT_NE(glyph[0], 0) << name(code);
    }
  }
}

// The menu pointer points right: its tip is a single pixel, further right
// than anything else in the glyph, and its tail is more than one pixel tall.
TEST(Font8x8, PointerPointsRight) {
  const auto& glyph = FONT_8X8[POINTER];
  auto column_count = [&](int column) {
    int n = 0;
    for (const std::uint8_t row : glyph) n += (row >> (7 - column)) & 1;
    return n;
  };
  int leftmost = 8, rightmost = -1;
  for (int c = 0; c < 8; ++c) {
    if (column_count(c) > 0) {
      if (leftmost == 8) leftmost = c;
      rightmost = c;
    }
  }
  ASSERT_GE(rightmost, 0);
  EXPECT_EQ(column_count(rightmost), 1);
  EXPECT_GE(column_count(leftmost), 2);
  EXPECT_GE(rightmost - leftmost, 5);
}

}  // namespace
