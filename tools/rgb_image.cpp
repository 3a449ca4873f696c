#include "tools/rgb_image.h"

#include <png.h>

#include <cstdio>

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
    const auto& glyph = platform::FONT_8X8[static_cast<unsigned char>(s[k])];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[static_cast<std::size_t>(row)] & (0x80u >> col))
          rect(x + (static_cast<int>(k) * 8 + col) * scale, y + row * scale, scale, scale, c);
  }
}

namespace {

bool write_rows(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
                const std::vector<std::uint8_t>& pixels) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::fprintf(stderr, "%s: cannot write PNG\n", path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width * bytes_per_pixel)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  std::printf("wrote %s (%d x %d)\n", path.c_str(), width, height);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Image& image) {
  return write_rows(path, image.width, image.height, PNG_COLOR_TYPE_RGB, 3, image.rgb);
}

bool write_png(const std::string& path, const RgbaImage& image) {
  return write_rows(path, image.width, image.height, PNG_COLOR_TYPE_RGBA, 4, image.rgba);
}

}  // namespace tools
