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
// 320 x 200 mode on a 4:3 monitor; the 1:1 views are pixel for pixel. The faces are composed the way the program
// composes them: head outline, then mouth, eyes, ears and nose laid over it,
// then solid hair tiles.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/head_outline.h"
#include "data/image_catalogue.h"
#include "data/image_source.h"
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

// A whole byte store, as the outline is drawn: all four pixels replaced.
void store_byte(Screen& screen, int line, int column, std::uint8_t byte) {
  for (int i = 0; i < 4; ++i) screen.pixel[line][column * 4 + i] = static_cast<std::uint8_t>((byte >> (6 - 2 * i)) & 3);
}

std::uint8_t reverse_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = static_cast<std::uint8_t>(r | (0x80u >> i));
  return r;
}

// The outline table holds one quarter; the other three come by symmetry.
void draw_head(Screen& screen) {
  for (const bobblekin::HeadOutlineEntry& e : bobblekin::HEAD_OUTLINE) {
    const std::uint8_t q = reverse_bits(e.pattern);
    store_byte(screen, 64 + e.row, 50 + e.column_offset, e.pattern);
    store_byte(screen, 64 + e.row, 71 - e.column_offset, q);
    store_byte(screen, 139 - e.row, 71 - e.column_offset, q);
    store_byte(screen, 139 - e.row, 50 + e.column_offset, e.pattern);
  }
}

enum class Plot { Overlay, Solid };

// Draws picture k of a set with its top-left pixel at (x0, y0).
void draw_picture(Screen& screen, ImageSet set, int k, int x0, int y0, int colour, Plot plot, bool mirrored) {
  const ImageSetInfo& info = image_set(set);
  for (int y = 0; y < info.rows; ++y)
    for (int x = 0; x < info.width(); ++x) {
      const bool on = picture_pixel(set, k, mirrored ? info.width() - 1 - x : x, y);
      const int sx = x0 + x, sy = y0 + y;
      if (sx < 0 || sx >= 320 || sy < 0 || sy >= 200) continue;
      if (on) {
        screen.pixel[sy][sx] = static_cast<std::uint8_t>(colour);
      } else if (plot == Plot::Solid) {
        screen.pixel[sy][sx] = 0;
      }
    }
}

void erase_picture(Screen& screen, ImageSet set, int k, int x0, int y0) {
  const ImageSetInfo& info = image_set(set);
  for (int y = 0; y < info.rows; ++y)
    for (int x = 0; x < info.width(); ++x)
      if (picture_pixel(set, k, x, y)) screen.pixel[y0 + y][x0 + x] = 0;
}

// Feature boxes, by their top-left pixel.
constexpr int MOUTH_X = 220, MOUTH_Y = 118;
constexpr int EYE_LEFT_X = 212, EYE_RIGHT_X = 252, EYE_Y = 86;
constexpr int EAR_LEFT_X = 184, EAR_RIGHT_X = 288, EAR_Y = 86;
constexpr int NOSE_X = 228, NOSE_Y = 86;
constexpr int HAIR_X = 180, HAIR_Y = 54;
constexpr int TONGUE_X = 240, TONGUE_Y = 125;
constexpr int TEAR_Y[3] = {104, 112, 120};
constexpr int TEAR_LEFT_X[3] = {224, 216, 208};
constexpr int TEAR_RIGHT_X[3] = {256, 264, 272};

// Hair tiles by byte offset from the hair anchor, one list per tile row.
const std::vector<std::vector<int>> FULL_HAIR = {
    {0, 4, 8, 12, 16, 20, 24, 28}, {0, 4, 8, 12, 16, 20, 24, 28}, {0, 4, 8, 20, 24, 28}, {0, 4, 24, 28}, {}, {}, {},
    {2, 26}, {2, 26}};
const std::vector<std::vector<int>> SHORT_HAIR = {{8, 12, 16, 20}, {4, 8, 12, 16, 20, 24}, {4, 8, 20, 24}, {4, 24}};

// Feature colours in Mouth, Eyes, Ears, Nose, Hair order; -1 variant = not chosen.
struct Face {
  int mouth = -1, eye = -1, ear = -1, nose = -1, hair = -1;
  std::array<int, 5> colour{2, 1, 3, 1, 2};
};

Screen draw_face(const Face& face) {
  Screen screen;
  draw_head(screen);
  if (face.mouth >= 0) draw_picture(screen, ImageSet::Mouth, face.mouth, MOUTH_X, MOUTH_Y, face.colour[0], Plot::Overlay, false);
  if (face.eye >= 0) {
    draw_picture(screen, ImageSet::Eye, face.eye, EYE_LEFT_X, EYE_Y, face.colour[1], Plot::Overlay, false);
    draw_picture(screen, ImageSet::Eye, face.eye, EYE_RIGHT_X, EYE_Y, face.colour[1], Plot::Overlay, true);
  }
  if (face.ear >= 0) {
    draw_picture(screen, ImageSet::Ear, face.ear, EAR_LEFT_X, EAR_Y, face.colour[2], Plot::Overlay, false);
    draw_picture(screen, ImageSet::Ear, face.ear, EAR_RIGHT_X, EAR_Y, face.colour[2], Plot::Overlay, true);
  }
  if (face.nose >= 0) draw_picture(screen, ImageSet::Nose, face.nose, NOSE_X, NOSE_Y, face.colour[3], Plot::Overlay, false);
  if (face.hair >= 0) {
    const auto& layout = (face.hair & 1) != 0 ? SHORT_HAIR : FULL_HAIR;
    for (std::size_t row = 0; row < layout.size(); ++row)
      for (int offset : layout[row])
        draw_picture(screen, ImageSet::HairTile, face.hair, HAIR_X + 4 * offset, HAIR_Y + 8 * static_cast<int>(row),
                     face.colour[4], Plot::Solid, false);
  }
  return screen;
}

enum class Expression { None, Smile, Frown, Wink, Wiggle, Tongue, Tears1, Tears2, Tears3 };

const char* expression_name(Expression e) {
  static const char* const names[] = {"FACE", "SMILE", "FROWN", "WINK", "WIGGLE", "TONGUE", "TEARS 1", "TEARS 2", "TEARS 3"};
  return names[static_cast<int>(e)];
}

// The face as it shows during the first frame of an expression.
Screen express(const Face& face, Expression e) {
  Screen screen = draw_face(face);
  switch (e) {
    case Expression::None: break;
    case Expression::Smile:
      draw_picture(screen, ImageSet::Smile, face.mouth, MOUTH_X, MOUTH_Y, face.colour[0], Plot::Solid, false);
      break;
    case Expression::Frown:
      draw_picture(screen, ImageSet::Frown, face.mouth, MOUTH_X, MOUTH_Y, face.colour[0], Plot::Solid, false);
      break;
    case Expression::Wink:
      draw_picture(screen, ImageSet::Wink, face.eye, EYE_RIGHT_X, EYE_Y, face.colour[1], Plot::Solid, true);
      break;
    case Expression::Wiggle:
      draw_picture(screen, ImageSet::Wiggle, face.ear, EAR_LEFT_X, EAR_Y, face.colour[2], Plot::Solid, false);
      draw_picture(screen, ImageSet::Wiggle, face.ear, EAR_RIGHT_X, EAR_Y, face.colour[2], Plot::Solid, true);
      break;
    case Expression::Tongue:
      draw_picture(screen, ImageSet::Tongue, face.mouth, TONGUE_X, TONGUE_Y, face.colour[0] % 3 + 1, Plot::Overlay, false);
      break;
    case Expression::Tears1:
    case Expression::Tears2:
    case Expression::Tears3: {
      const int s = static_cast<int>(e) - static_cast<int>(Expression::Tears1);
      draw_picture(screen, ImageSet::Tear, 0, TEAR_LEFT_X[s], TEAR_Y[s], face.colour[1], Plot::Overlay, false);
      draw_picture(screen, ImageSet::Tear, 0, TEAR_RIGHT_X[s], TEAR_Y[s], face.colour[1], Plot::Overlay, false);
      break;
    }
  }
  return screen;
}

// After an expression ends: the frame is replaced by the feature, solid.
Screen after_expression(const Face& face, Expression e) {
  Screen screen = express(face, e);
  if (e == Expression::Tongue) {
    erase_picture(screen, ImageSet::Tongue, face.mouth, TONGUE_X, TONGUE_Y);
    draw_picture(screen, ImageSet::Mouth, face.mouth, MOUTH_X, MOUTH_Y, face.colour[0], Plot::Solid, false);
  }
  return screen;
}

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

  std::vector<Screen> faces;
  std::vector<std::string> labels;
  for (int k = 0; k < 6; ++k) {
    Face face;
    face.mouth = face.eye = face.ear = face.nose = face.hair = k;
    faces.push_back(draw_face(face));
    labels.push_back("ALL " + std::to_string(k));
  }
  ok &= write_png(dir + "faces_p1.png", face_grid(faces, labels, PALETTE_1, 3, false, 1));
  ok &= write_png(dir + "faces_p0.png", face_grid(faces, labels, PALETTE_0, 3, false, 1));
  ok &= write_png(dir + "faces_x3_p1.png", face_grid(faces, labels, PALETTE_1, 3, true, 3));
  ok &= write_png(dir + "faces_x3_p0.png", face_grid(faces, labels, PALETTE_0, 3, true, 3));
  ok &= write_png(dir + "screen_x3.png", face_grid({faces[0]}, {"ALL 0"}, PALETTE_1, 1, false, 3));

  const Expression frames[] = {Expression::None,   Expression::Smile,  Expression::Frown,
                               Expression::Wink,   Expression::Wiggle, Expression::Tongue,
                               Expression::Tears1, Expression::Tears3};
  for (int k = 0; k < 6; ++k) {
    Face face;
    face.mouth = face.eye = face.ear = face.nose = face.hair = k;
    face.hair |= 1;  // the short layout leaves the ears in view
    std::vector<Screen> screens;
    std::vector<std::string> names;
    for (Expression e : frames) {
      screens.push_back(express(face, e));
      names.push_back(expression_name(e));
    }
    screens.push_back(after_expression(face, Expression::Tongue));
    names.push_back("AFTER TONGUE");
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
    mixed.push_back(draw_face(f));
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
