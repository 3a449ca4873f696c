#pragma once
// A plain RGB picture for the developer tools, written out as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Rgb {
  std::uint8_t r, g, b;
};

struct Image {
  int width, height;
  std::vector<std::uint8_t> rgb;
  Image(int w, int h, Rgb fill);
  void put(int x, int y, Rgb c);
  void rect(int x, int y, int w, int h, Rgb c);
  // Text in the machine's own 8 x 8 font, each font pixel `scale` pixels square.
  void text(int x, int y, const std::string& s, Rgb c, int scale = 1);
};

// A picture with transparency, 4 bytes a pixel: red, green, blue, opacity.
struct RgbaImage {
  int width, height;
  std::vector<std::uint8_t> rgba;
  RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
};

// Writes the picture and says so on standard output; on failure says why on
// standard error.
bool write_png(const std::string& path, const Image& image);
bool write_png(const std::string& path, const RgbaImage& image);

}  // namespace tools
