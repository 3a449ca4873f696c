/*
 * Lays out text for the window's overlay and turns it into pixels. overlay_columns gives the line
 * length a width allows, wrap_overlay_lines breaks text to it, draw_overlay_text paints the lines
 * and overlay_scale picks the enlargement. Measuring and painting both rely on the 8-pixel
 * character cell and the margin, so these must change together.
 */
#include "host/window/window_overlay.h"

#include <algorithm>

#include "platform/font8x8.h"

namespace host {

OverlayPicture draw_overlay_text(const std::vector<std::string>& lines) {
  OverlayPicture p;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Leaves size 0 and no pixels when there is nothing to draw, and keeps lines.size() - 1 below
  // from wrapping round.
  if (lines.empty() || longest == 0) return p;
  p.width = static_cast<int>(longest) * 8 + 2 * OVERLAY_MARGIN;
  // The last line needs only its 8 pixels, not a full pitch: two lines give 10 + 8 + 8 = 26.
  p.height = static_cast<int>(lines.size() - 1) * OVERLAY_LINE_PITCH + 8 + 2 * OVERLAY_MARGIN;
  p.argb.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), OVERLAY_GROUND);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t col = 0; col < lines[row].size(); ++col) {
      const auto& glyph = platform::FONT_8X8[static_cast<unsigned char>(lines[row][col])];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The top bit is the leftmost pixel.
          if (!(glyph[static_cast<std::size_t>(y)] & (0x80u >> x))) continue;
          const int px = OVERLAY_MARGIN + static_cast<int>(col) * 8 + x;
          const int py = OVERLAY_MARGIN + static_cast<int>(row) * OVERLAY_LINE_PITCH + y;
          p.argb[static_cast<std::size_t>(py) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(px)] =
              OVERLAY_INK;
        }
      }
    }
  }
  return p;
}

int overlay_columns(int width) { return std::max(1, (width - 2 * OVERLAY_MARGIN) / 8); }

std::vector<std::string> wrap_overlay_lines(const std::vector<std::string>& lines, int columns) {
  const std::size_t most = static_cast<std::size_t>(std::max(1, columns));
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string current;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t space = line.find(' ', at);
      std::string word = line.substr(at, space == std::string::npos ? std::string::npos : space - at);
      at = space == std::string::npos ? line.size() : space + 1;
      if (!current.empty() && current.size() + 1 + word.size() <= most) {
        current += ' ' + word;
        continue;
      }
      if (!current.empty()) out.push_back(current);
      // Full pieces go out at once and the rest stays open for the next word: 25 letters at 10
      // columns give two lines and 5 letters over.
      for (; word.size() > most; word.erase(0, most)) out.push_back(word.substr(0, most));
      current = word;
    }
    // An empty input line is kept as a blank line.
    if (!current.empty() || line.empty()) out.push_back(current);
  }
  return out;
}

int overlay_scale(int w, int h, int room_w, int room_h, int most) {
  if (w <= 0 || h <= 0) return 1;
  return std::max(1, std::min({most, room_w / w, room_h / h}));
}

}  // namespace host
