// picture_preview: writes PNGs of the built-in face-part pictures, so that a
// person can judge them as a child will see them.
//
//   picture_preview [output-directory]
//
// Writes into the directory (default: the current one):
//   sheet.png                every picture, each set a row, variants left to right
//   sheet_mouths.png, sheet_eyes.png, sheet_ears.png, sheet_noses.png
//                            the feature sets next to their animation frames, larger
//   faces_p1.png, faces_p0.png
//                            six whole 320 x 200 screens, pixel for pixel, in CGA
//                            palette 1 (bright, black background) and palette 0
//                            (on grey)
//   faces_x3_p1.png, faces_x3_p0.png
//                            the same faces cut out and enlarged 3x
//   screen_x3.png            one whole screen enlarged 3x, shaped as on the monitor
//   expressions_<k>.png      face k and each of its expression frames, enlarged 3x
//   mixes_x3.png             faces mixing variants and colours, enlarged 3x
//
// Enlarged views stretch each pixel to 1 x 1.2, the shape of a pixel of the
// 320 x 200 mode on a 4:3 monitor; the 1:1 views are pixel for pixel. The
// faces and their expressions are drawn by the program itself, on a machine
// of the tool's own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/image_catalogue.h"
#include "data/image_source.h"
#include "expressions/perform_action.h"
#include "platform/machine.h"
#include "render/face.h"
#include "render/screen.h"
#include "shell/data_area.h"
#include "shell/pc.h"
#include "shell/program_image.h"
#include "start_up/start_up.h"
#include "tools/rgb_image.h"

namespace {

using tools::Image;
using tools::Rgb;
using tools::write_png;
using bobblekin::image_set;
using bobblekin::ImageSet;
using bobblekin::ImageSetInfo;

// ---------------------------------------------------------------- pictures

bool picture_pixel(ImageSet set, int k, int x, int y) {
  const ImageSetInfo& info = image_set(set);
  const int bytes_per_row = info.width() / 8;
  const std::size_t at = info.source_offset + static_cast<std::size_t>((k * info.rows + y) * bytes_per_row + x / 8);
  return (bobblekin::IMAGE_SOURCE[at] & (0x80u >> (x % 8))) != 0;
}

// ------------------------------------------------------------------ images

// A 3 x 5 font for labels: upper-case letters, digits, space and a few signs.
const char* glyph(char c) {
  switch (c) {
    case 'A': return ".#.#.#####.##.#";
    case 'B': return "##.#.###.#.###.";
    case 'C': return ".###..#..#...##";
    case 'D': return "##.#.##.##.###.";
    case 'E': return "####..##.#..###";
    case 'F': return "####..##.#..#..";
    case 'G': return ".###..#.##.#.##";
    case 'H': return "#.##.#####.##.#";
    case 'I': return "###.#..#..#.###";
    case 'J': return "..#..#..##.#.#.";
    case 'K': return "#.##.###.#.##.#";
    case 'L': return "#..#..#..#..###";
    case 'M': return "#.########.##.#";
    case 'N': return "##.#.##.##.##.#";
    case 'O': return ".#.#.##.##.#.#.";
    case 'P': return "##.#.###.#..#..";
    case 'Q': return ".#.#.##.##.#.##";
    case 'R': return "##.#.###.#.##.#";
    case 'S': return ".###...#...###.";
    case 'T': return "###.#..#..#..#.";
    case 'U': return "#.##.##.##.####";
    case 'V': return "#.##.##.##.#.#.";
    case 'W': return "#.##.########.#";
    case 'X': return "#.##.#.#.#.##.#";
    case 'Y': return "#.##.#.#..#..#.";
    case 'Z': return "###..#.#.#..###";
    case '0': return "####.##.##.####";
    case '1': return ".#.##..#..#.###";
    case '2': return "###..#####..###";
    case '3': return "###..####..####";
    case '4': return "#.##.####..#..#";
    case '5': return "####..###..####";
    case '6': return "####..####.####";
    case '7': return "###..#..#..#..#";
    case '8': return "####.#####.####";
    case '9': return "####.####..####";
    case '-': return "......###......";
    case '+': return "....#.###.#....";
    case ':': return "....#.....#....";
    default: return "...............";
  }
}

void draw_text(Image& image, int x, int y, const std::string& text, int scale, Rgb colour) {
  for (char c : text) {
    const char* g = glyph(c);
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 3; ++i)
        if (g[j * 3 + i] == '#') image.rect(x + i * scale, y + j * scale, scale, scale, colour);
    x += 4 * scale;
  }
}

// ------------------------------------------------------------------- sheets

const char* set_name(ImageSet set) {
  static const char* const names[bobblekin::IMAGE_SET_COUNT] = {
      "TEAR", "MOUTH ICON", "MOUTH", "SMILE", "FROWN", "TONGUE", "EYES ICON", "EYE",
      "WINK", "EARS ICON",  "EAR",   "WIGGLE", "NOSE ICON", "NOSE", "HAIR ICON", "HAIR TILE"};
  return names[static_cast<int>(set)];
}

constexpr Rgb SHEET_BACK{40, 40, 48};
constexpr Rgb BOX_BACK{0, 0, 0};
constexpr Rgb GRID{24, 24, 24};
constexpr Rgb INK{255, 255, 255};
constexpr Rgb LABEL{200, 200, 120};

// Each set a row: its name, then its variants, each box drawn at `scale`
// pixels a pixel wide and 1.2 times that tall, with a faint grid every 8 pixels.
Image draw_sheet(const std::vector<ImageSet>& sets, int scale) {
  const int sx = scale, sy = scale * 6 / 5;
  const int name_width = 12 * 4 * 2 + 16, gap = 8 + 10 * 2;
  int width = 0, height = gap;
  for (ImageSet s : sets) {
    const ImageSetInfo& info = image_set(s);
    width = std::max(width, name_width + info.images * (info.width() * sx + 12));
    height += info.rows * sy + gap;
  }
  Image image(width + 8, height, SHEET_BACK);
  int y = gap;
  for (ImageSet s : sets) {
    const ImageSetInfo& info = image_set(s);
    draw_text(image, 6, y, set_name(s), 2, LABEL);
    for (int k = 0; k < info.images; ++k) {
      const int x0 = name_width + k * (info.width() * sx + 12);
      if (info.images > 1) draw_text(image, x0, y - 12, std::to_string(k), 2, LABEL);
      image.rect(x0, y, info.width() * sx, info.rows * sy, BOX_BACK);
      for (int py = 0; py < info.rows; ++py)
        for (int px = 0; px < info.width(); ++px) {
          if (picture_pixel(s, k, px, py)) {
            image.rect(x0 + px * sx, y + py * sy, sx, sy, INK);
          } else if (scale >= 6 && (px % 8 == 0 || py % 8 == 0)) {
            image.rect(x0 + px * sx, y + py * sy, 1, 1, GRID);
          }
        }
    }
    y += info.rows * sy + gap;
  }
  return image;
}

// ------------------------------------------------------------------ screens

struct Screen {
  std::array<std::array<std::uint8_t, 320>, 200> pixel{};
};

// Feature colours in Mouth, Eyes, Ears, Nose, Hair order; -1 variant = not chosen.
struct Face {
  int mouth = -1, eye = -1, ear = -1, nose = -1, hair = -1;
  std::array<int, 5> colour{2, 1, 3, 1, 2};
};

// The program on a machine of its own, its data area placed and its starting
// values stored, so that the faces are drawn by the program's own routines
// and its expressions caught as they show: each frame stands on the screen
// while its tone sounds, so the screen is taken as each tone begins.
class Stage final : public platform::BusObserver {
 public:
  Stage() : machine_(std::make_unique<platform::Machine>(platform::MachineConfig{})) {
    machine_->power_on();
    bobblekin::prepare_program(*machine_, 0x0001);
    machine_->attach_observer(this);
  }
  ~Stage() override {
    machine_->attach_observer(nullptr);
    bobblekin::attach_pc(nullptr);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Screen face(const Face& f) {
    choose(f);
    bobblekin::clear_screen();
    bobblekin::draw_face();
    return screen();
  }

  // The screen as each of the letter's tones began, then as it ended.
  std::vector<Screen> act(const Face& f, char letter) {
    face(f);
    frames_.clear();
    watching_ = true;
    bobblekin::perform_action(static_cast<std::uint8_t>(letter));
    watching_ = false;
    frames_.push_back(screen());
    return frames_;
  }

  void port_out(std::uint64_t, std::uint16_t port, std::uint8_t) override {
    if (watching_ && port == 0x43) frames_.push_back(screen());
  }
  void irq(std::uint64_t, int) override {}

 private:
  // As Build mode chooses: the variant's picture of each feature set, the
  // mouth's tongue with it, and the hair's variant for its layout.
  static void choose(const Face& f) {
    using bobblekin::image_ref;
    using bobblekin::NO_IMAGE;
    bobblekin::FaceState& face = bobblekin::data().face;
    face.mouth_image = f.mouth < 0 ? NO_IMAGE : image_ref(ImageSet::Mouth, f.mouth);
    face.tongue_image = f.mouth < 0 ? NO_IMAGE : image_ref(ImageSet::Tongue, f.mouth);
    face.eye_image = f.eye < 0 ? NO_IMAGE : image_ref(ImageSet::Eye, f.eye);
    face.ear_image = f.ear < 0 ? NO_IMAGE : image_ref(ImageSet::Ear, f.ear);
    face.nose_image = f.nose < 0 ? NO_IMAGE : image_ref(ImageSet::Nose, f.nose);
    face.hair_image = f.hair < 0 ? NO_IMAGE : image_ref(ImageSet::HairTile, f.hair);
    face.hair_variant = static_cast<std::uint8_t>(f.hair < 0 ? 0 : f.hair);
    for (std::size_t i = 0; i < f.colour.size(); ++i)
      face.feature_colour[i] = static_cast<std::uint8_t>(0x55 * f.colour[i]);
  }

  Screen screen() const {
    const auto* video = reinterpret_cast<const std::uint8_t*>(machine_->memory().video_buffer());
    Screen s;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        s.pixel[y][x] =
            static_cast<std::uint8_t>(video[bobblekin::line_offset(y) + x / 4] >> (6 - 2 * (x % 4)) & 3);
    return s;
  }

  std::unique_ptr<platform::Machine> machine_;
  std::vector<Screen> frames_;
  bool watching_ = false;
};

struct Palette {
  std::array<Rgb, 4> colour;
};
constexpr Palette PALETTE_1{{{{0, 0, 0}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}}}};
constexpr Palette PALETTE_0{{{{0xAA, 0xAA, 0xAA}, {0x00, 0xAA, 0x00}, {0xAA, 0x00, 0x00}, {0xAA, 0x55, 0x00}}}};

// Line height in image pixels for a screen line at `scale`: 1.2 x scale,
// rounded per line, or exactly 1 at scale 1 (the plain 1:1 view).
int line_top(int y, int scale) { return scale == 1 ? y : y * scale * 6 / 5; }

// Copies screen pixels (x0..x0+w-1, y0..y0+h-1) into the image at (dx, dy),
// each pixel `scale` wide.
void blit_screen(Image& image, const Screen& screen, const Palette& palette, int x0, int y0, int w, int h, int dx,
                 int dy, int scale) {
  for (int y = 0; y < h; ++y) {
    const int top = dy + line_top(y, scale), bottom = dy + line_top(y + 1, scale);
    for (int x = 0; x < w; ++x) {
      const int v = screen.pixel[y0 + y][x0 + x];
      image.rect(dx + x * scale, top, scale, bottom - top, palette.colour[v]);
    }
  }
}

// The part of the screen the face covers, with a little margin.
constexpr int CROP_X = 172, CROP_Y = 48, CROP_W = 144, CROP_H = 96;

Image face_grid(const std::vector<Screen>& screens, const std::vector<std::string>& labels, const Palette& palette,
                int columns, bool crop, int scale) {
  const int sw = crop ? CROP_W : 320, sh = crop ? CROP_H : 200;
  const int cell_w = sw * scale, cell_h = line_top(sh, scale), label_h = 20, pad = 8;
  const int rows = (static_cast<int>(screens.size()) + columns - 1) / columns;
  Image image(columns * (cell_w + pad) + pad, rows * (cell_h + label_h + pad) + pad, SHEET_BACK);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
    const int x = pad + c * (cell_w + pad), y = pad + r * (cell_h + label_h + pad);
    draw_text(image, x, y, labels[i], 2, LABEL);
    blit_screen(image, screens[i], palette, crop ? CROP_X : 0, crop ? CROP_Y : 0, sw, sh, x, y + label_h, scale);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : std::string();
  bool ok = true;

  using S = ImageSet;
  std::vector<ImageSet> all;
  for (int i = 0; i < bobblekin::IMAGE_SET_COUNT; ++i) all.push_back(static_cast<ImageSet>(i));
  ok &= write_png(dir + "sheet.png", draw_sheet(all, 4));
  ok &= write_png(dir + "sheet_mouths.png", draw_sheet({S::Mouth, S::Smile, S::Frown, S::Tongue}, 5));
  ok &= write_png(dir + "sheet_eyes.png", draw_sheet({S::Eye, S::Wink}, 10));
  ok &= write_png(dir + "sheet_ears.png", draw_sheet({S::Ear, S::Wiggle}, 10));
  ok &= write_png(dir + "sheet_noses.png", draw_sheet({S::Nose}, 8));

  Stage stage;
  std::vector<Screen> faces;
  std::vector<std::string> labels;
  for (int k = 0; k < 6; ++k) {
    Face face;
    face.mouth = face.eye = face.ear = face.nose = face.hair = k;
    faces.push_back(stage.face(face));
    labels.push_back("ALL " + std::to_string(k));
  }
  ok &= write_png(dir + "faces_p1.png", face_grid(faces, labels, PALETTE_1, 3, false, 1));
  ok &= write_png(dir + "faces_p0.png", face_grid(faces, labels, PALETTE_0, 3, false, 1));
  ok &= write_png(dir + "faces_x3_p1.png", face_grid(faces, labels, PALETTE_1, 3, true, 3));
  ok &= write_png(dir + "faces_x3_p0.png", face_grid(faces, labels, PALETTE_0, 3, true, 3));
  ok &= write_png(dir + "screen_x3.png", face_grid({faces[0]}, {"ALL 0"}, PALETTE_1, 1, false, 3));

  for (int k = 0; k < 6; ++k) {
    Face face;
    face.mouth = face.eye = face.ear = face.nose = face.hair = k;
    face.hair |= 1;  // the short layout leaves the ears in view
    const std::vector<Screen> cry = stage.act(face, 'C');
    const std::vector<Screen> tongue = stage.act(face, 'T');
    // Each expression's first frame, the tears' first and last steps, and
    // the face once the tongue is back in.
    const std::vector<Screen> screens = {stage.face(face), stage.act(face, 'S').front(), stage.act(face, 'F').front(),
                                         stage.act(face, 'W').front(), stage.act(face, 'E').front(), tongue.front(),
                                         cry.at(0), cry.at(2), tongue.back()};
    const std::vector<std::string> names = {"FACE", "SMILE", "FROWN", "WINK", "WIGGLE", "TONGUE",
                                            "TEARS 1", "TEARS 3", "AFTER TONGUE"};
    ok &= write_png(dir + "expressions_" + std::to_string(k) + ".png", face_grid(screens, names, PALETTE_1, 3, true, 3));
  }

  // Mixed variants and colours, as children will build them.
  const Face mixes[] = {
      {0, 3, 1, 4, 1, {2, 1, 3, 3, 1}}, {5, 1, 3, 2, 4, {3, 2, 1, 2, 3}}, {1, 4, 5, 4, 3, {1, 3, 2, 1, 2}},
      {4, 2, 0, 1, 5, {2, 3, 1, 3, 1}}, {3, 5, 2, 0, 0, {1, 2, 3, 2, 3}}, {2, 0, 4, 3, 2, {3, 1, 2, 1, 1}},
      {1, 5, -1, 5, -1, {2, 1, 3, 1, 2}}, {5, -1, 2, -1, 1, {1, 1, 2, 3, 3}}, {-1, 4, -1, 4, -1, {2, 1, 3, 1, 2}}};
  std::vector<Screen> mixed;
  std::vector<std::string> mixed_labels;
  for (const Face& f : mixes) {
    mixed.push_back(stage.face(f));
    std::string label;
    const std::pair<char, int> parts[] = {{'M', f.mouth}, {'E', f.eye}, {'R', f.ear}, {'N', f.nose}, {'H', f.hair}};
    for (const auto& [letter, variant] : parts) {
      if (!label.empty()) label += ' ';
      label += letter;
      label += variant < 0 ? std::string("-") : std::to_string(variant);
    }
    mixed_labels.push_back(label);
  }
  ok &= write_png(dir + "mixes_x3.png", face_grid(mixed, mixed_labels, PALETTE_1, 3, true, 3));
  ok &= write_png(dir + "mixes_x3_p0.png", face_grid(mixed, mixed_labels, PALETTE_0, 3, true, 3));
  return ok ? 0 : 1;
}
