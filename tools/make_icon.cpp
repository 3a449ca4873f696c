// make_icon: draws the program's icon from its own face pictures.
//
//   make_icon [--maskable] SCRIPT OUTPUT_DIR SIZE...
//   make_icon --pixels SCRIPT FILE SIZE
//
// Runs SCRIPT headless (it builds a face and takes a screenshot; the last
// screenshot is used), cuts the face out of the screen, and writes
// OUTPUT_DIR/bobblekin-SIZE.png for every SIZE: the face centred on a small
// dark screen with rounded corners, shaped as the monitor shows it (a pixel of the 320 x 200
// mode is 1.2 times as tall as it is wide), each icon pixel the average of the
// screen it covers so that small sizes stay readable. With --pixels it writes
// one size as C++ source instead, the RGBA bytes of the icon the window
// carries, so that the window and the desktop show the same face. With
// --maskable it writes OUTPUT_DIR/bobblekin-maskable-SIZE.png, for a phone
// to cut to its own shape: the screen to every edge, the face inside the
// circle every shape keeps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/input/script.h"
#include "tools/rgb_image.h"

namespace {

class LastScreen final : public host::HeadlessOutputs {
 public:
  platform::Frame frame;
  bool screenshot(const std::string&, const platform::Frame& f, std::string&) override {
    frame = f;
    return true;
  }
  bool video_dump(const std::string&, const std::uint8_t*, std::size_t, std::string&) override { return true; }
  void audio(const std::vector<std::int16_t>&) override {}
};

// The background is the colour most of the screen shows.
std::uint32_t background_of(const platform::Frame& f) {
  std::map<std::uint32_t, int> count;
  for (std::uint32_t c : f.pixels) ++count[c];
  return std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

struct Box {
  int x0, y0, x1, y1;  // x1, y1 one past the last
};

// Where the face stands: the lit pixels right of the menu and between the
// prompts and the mode bar.
Box face_box(const platform::Frame& f, std::uint32_t background) {
  Box b{f.width, f.height, 0, 0};
  for (int y = 44; y < 185; ++y)
    for (int x = 170; x < f.width; ++x)
      if (f.pixels[static_cast<std::size_t>(y * f.width + x)] != background) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

constexpr double PIXEL_ASPECT = 1.2;
constexpr int SUBSAMPLES = 8;

// A maskable icon is cut to a shape of the phone's own (a circle, a
// rounded square): its screen fills the whole square, and the face stands
// within the circle every such shape keeps, 80 % of the size across (its
// box's corners a little inside, so that no pixel shared with the edge
// crosses it).
constexpr double MASKABLE_SAFE = 0.76;

tools::RgbaImage icon(const platform::Frame& f, std::uint32_t background, const Box& b, int size, bool maskable) {
  const double w = b.x1 - b.x0, h = (b.y1 - b.y0) * PIXEL_ASPECT;
  const double margin = size / 10.0;
  const double scale = maskable ? MASKABLE_SAFE * size / std::hypot(w, h)
                                : std::min((size - 2 * margin) / w, (size - 2 * margin) / h);
  const double left = (size - w * scale) / 2, top = (size - h * scale) / 2;
  tools::RgbaImage out(size, size);
  // The face sits on a small dark screen with rounded corners, so that its
  // outline reads on light and dark desktops alike.
  const double radius = maskable ? 0.0 : size / 6.0;
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      const double cx = std::clamp(ox + 0.5, radius, size - radius), cy = std::clamp(oy + 0.5, radius, size - radius);
      const double d = std::hypot(ox + 0.5 - cx, oy + 0.5 - cy);
      const double cover = maskable ? 1.0 : std::clamp(radius - d + 0.5, 0.0, 1.0);
      std::uint8_t* p = &out.rgba[static_cast<std::size_t>(oy * size + ox) * 4];
      p[0] = 16, p[1] = 18, p[2] = 28;
      p[3] = static_cast<std::uint8_t>(255 * cover);
    }
  }
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      double r = 0, g = 0, bl = 0;
      int lit = 0;
      for (int sy = 0; sy < SUBSAMPLES; ++sy) {
        for (int sx = 0; sx < SUBSAMPLES; ++sx) {
          const double px = (ox + (sx + 0.5) / SUBSAMPLES - left) / scale;
          const double py = (oy + (sy + 0.5) / SUBSAMPLES - top) / scale / PIXEL_ASPECT;
          const int x = b.x0 + static_cast<int>(px), y = b.y0 + static_cast<int>(py);
          if (px < 0 || py < 0 || x >= b.x1 || y >= b.y1) continue;
          const std::uint32_t c = f.pixels[static_cast<std::size_t>(y * f.width + x)];
          if (c == background) continue;
          r += c >> 16 & 0xFF;
          g += c >> 8 & 0xFF;
          bl += c & 0xFF;
          ++lit;
        }
      }
      if (lit == 0) continue;
      // Lit screen pixels over the tile, in proportion to how much they cover.
      std::uint8_t* p = &out.rgba[static_cast<std::size_t>(oy * size + ox) * 4];
      const double a = static_cast<double>(lit) / (SUBSAMPLES * SUBSAMPLES);
      p[0] = static_cast<std::uint8_t>(p[0] * (1 - a) + r / lit * a);
      p[1] = static_cast<std::uint8_t>(p[1] * (1 - a) + g / lit * a);
      p[2] = static_cast<std::uint8_t>(p[2] * (1 - a) + bl / lit * a);
    }
  }
  return out;
}

bool write_pixels(const std::string& path, const tools::RgbaImage& image) {
  std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
  out << "// Drawn by tools/make_icon from share/icon_face.txt; not edited by hand.\n"
      << "inline constexpr int WINDOW_ICON_SIZE = " << image.width << ";\n"
      << "inline constexpr unsigned char WINDOW_ICON_RGBA[] = {";
  for (std::size_t i = 0; i < image.rgba.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(image.rgba[i]) << ",";
  out << "\n};\n";
  out.close();
  if (!out || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pixels = argc > 1 && std::string(argv[1]) == "--pixels";
  const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
  if (pixels || maskable) {
    ++argv;
    --argc;
  }
  if (argc < 4 || (pixels && argc != 4)) {
    std::fprintf(stderr, "usage: make_icon [--maskable] SCRIPT OUTPUT_DIR SIZE...\n"
                         "       make_icon --pixels SCRIPT FILE SIZE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = host::parse_script(text.str());
  if (!in || std::holds_alternative<host::ScriptError>(parsed)) {
    std::fprintf(stderr, "make_icon: cannot read the script %s\n", argv[1]);
    return 1;
  }
  LastScreen screen;
  const std::string error = host::run_headless(std::get<host::Script>(parsed), {}, screen, nullptr, false);
  if (!error.empty() || screen.frame.pixels.empty()) {
    std::fprintf(stderr, "make_icon: the script took no picture%s%s\n", error.empty() ? "" : ": ", error.c_str());
    return 1;
  }
  const std::uint32_t background = background_of(screen.frame);
  const Box box = face_box(screen.frame, background);
  if (box.x1 <= box.x0) {
    std::fprintf(stderr, "make_icon: no face on the screen\n");
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "make_icon: a size is 8 to 1024, not %s\n", argv[i]);
      return 2;
    }
    const tools::RgbaImage image = icon(screen.frame, background, box, size, maskable);
    if (pixels) return write_pixels(argv[2], image) ? 0 : 1;
    const std::string name = std::string(argv[2]) + (maskable ? "/bobblekin-maskable-" : "/bobblekin-") + argv[i] + ".png";
    if (!tools::write_png(name, image)) return 1;
  }
  return 0;
}
