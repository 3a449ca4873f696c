/*
 * Keeps a picture as one flat run of bytes, row after row, and hands it to the host's PNG writer.
 * Text is drawn as rectangles and rectangles as single pixels, so the bounds check in put covers
 * all drawing after the first fill. Both kinds of picture are written by one routine and differ
 * there only in bytes per pixel, 3 or 4.
 */
#include "tools/rgb_image.h"

#include <cstdio>

#include "host/files/image_files.h"
#include "platform/font8x8.h"

namespace tools {

Image::Image(int w, int h, Rgb fill) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {
  for (int i = 0; i < w * h; ++i) {
    rgb[3 * i] = fill.r;
    rgb[3 * i + 1] = fill.g;
    rgb[3 * i + 2] = fill.b;
  }
}

void Image::put(int x, int y, Rgb c) {
  // Pixels outside are dropped one by one, so a shape or letter across the edge is clipped, not
  // refused.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  rgb[i] = c.r;
  rgb[i + 1] = c.g;
  rgb[i + 2] = c.b;
}

void Image::rect(int x, int y, int w, int h, Rgb c) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) put(x + i, y + j, c);
}

void Image::text(int x, int y, const std::string& s, Rgb c, int scale) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    // Without the cast, a char above 127 could be negative where char is signed and index before
    // the table.
    const auto& glyph = platform::FONT_8X8[static_cast<unsigned char>(s[k])];
    // The highest bit is the leftmost column: at scale 2, column 3 of the second character starts
    // at x + (8 + 3) * 2 = x + 22.
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[static_cast<std::size_t>(row)] & (0x80u >> col))
          rect(x + (static_cast<int>(k) * 8 + col) * scale, y + row * scale, scale, scale, c);
  }
}

namespace {

bool write_rows(const std::string& path, int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
  std::string error;
  if (!host::write_png(path, host::PixelRows{width, height, channels, pixels.data()}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::printf("wrote %s (%d x %d)\n", path.c_str(), width, height);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Image& image) {
  return write_rows(path, image.width, image.height, 3, image.rgb);
}

bool write_png(const std::string& path, const RgbaImage& image) {
  return write_rows(path, image.width, image.height, 4, image.rgba);
}

}  // namespace tools
