/*
 * Runs the screen where a face is put together: a menu of five features, then a picker of six
 * variants for the marked one. Each handler does one piece of work and returns the next Step; the
 * two arrow steps read a key and dispatch it through their own table. Both arrows live in the data
 * area as cursor words, row in the high byte and column in the low, and are decoded into a feature
 * or variant number. A choice, or a colour change from the menu, goes back through build_mode,
 * which redraws the whole screen.
 */
#include <array>

#include "activities/screens.h"
#include "render/blit.h"
#include "render/face.h"
#include "render/screen.h"
#include "shell/bios_calls.h"
#include "shell/pc.h"
#include "shell/text_output.h"

namespace bobblekin {

namespace {

constexpr std::uint8_t ARROW_CHAR = 0x1A;
// Features stand on every second text row, 8, 10, 12, 14 and 16; 18 is the first row past the
// last.
constexpr std::uint8_t FIRST_MENU_ROW = 8, END_MENU_ROW = 18;
constexpr std::uint16_t FIRST_PICKER_ARROW = 0x0900;  // row 9, column 0: slot 0
constexpr ScreenOffset FIRST_SLOT = 0x0A03;
constexpr ScreenOffset MENU_AREA = 0x0A00;  // x 0 to 119, lines 64 to 191
constexpr int MENU_AREA_LINES = 128, MENU_AREA_BYTES = 30;

struct MenuEntry {
  Message name;
  ImageSet icon;
};
// An entry's position is its feature number, as marked_feature returns it and feature_colour is
// indexed by it, so the order must agree with both.
constexpr std::array<MenuEntry, FEATURE_COUNT> MENU = {{
    {Message::MouthName, ImageSet::MouthIcon},
    {Message::EyesName, ImageSet::EyesIcon},
    {Message::EarsName, ImageSet::EarsIcon},
    {Message::NoseName, ImageSet::NoseIcon},
    {Message::HairName, ImageSet::HairIcon},
}};

// Two slots across and three down: 0x500 is 32 lines at 80 bytes for each pair of lines, 0x0F is
// 60 pixels. Slot 3 gives 0x0A03 + 0x500 + 0x0F = 0x0F12.
constexpr ScreenOffset slot_offset(int slot) { return static_cast<ScreenOffset>(FIRST_SLOT + 0x500 * (slot / 2) + 0x0F * (slot % 2)); }

// Row 12 gives (12 - 8) / 2 = 2, the ears.
int marked_feature() { return ((data().menu_arrow >> 8) - FIRST_MENU_ROW) / 2; }

// The menu arrow on to the next feature's row, HAIR wrapping round to MOUTH.
void step_menu_arrow() {
  int row = (data().menu_arrow >> 8) + 2;
  if (row == END_MENU_ROW) row = FIRST_MENU_ROW;
  data().menu_arrow = static_cast<std::uint16_t>(row << 8 | (data().menu_arrow & 0xFF));
}

// Blanks the arrow's cell: the cursor stands just after the arrow.
void blank_arrow() {
  put_char(0x08);
  put_char(' ');
}

// Leaves out the menu's names and icons, so picker_change_colour can use it too: variant_picker
// fills that area itself.
void draw_build_frame() {
  clear_screen();
  draw_face();
  print_message(Message::ModeBar);
  print_message(Message::EscapeForColour);
  print_message(Message::SpaceForFeature);
  print_message(Message::EnterToChoose);
}

void draw_icon(ImageRef icon, ScreenOffset at, std::uint8_t colour) { blit_rect(icon, at, 8, 4, plot_overlay, colour); }

void draw_variant_grid(ImageRef first, int rows, int bytes_per_row, std::uint8_t colour) {
  for (int slot = 0; slot < 6; ++slot) blit_rect(first, slot_offset(slot), rows, bytes_per_row, plot_overlay, colour);
}

// The offset handed on is bytes_per_row past the slot, the first byte the plain picture leaves
// free: slot 0 with 6-byte eyes gives 0x0A09.
void draw_variant_grid_mirrored(ImageRef first, int rows, int bytes_per_row, std::uint8_t colour) {
  for (int slot = 0; slot < 6; ++slot)
    blit_rect_mirrored(first, static_cast<ScreenOffset>(slot_offset(slot) + bytes_per_row), rows, bytes_per_row,
                       plot_overlay_mirrored, colour);
}

// Hair previews: an arch of seven tiles for the full crop, a strip of three for the cap.
void draw_hair_previews(std::uint8_t colour) {
  // Variants 0, 2 and 4 go in the left column and 1, 3 and 5 in the right, matching the number
  // picker_choose works out.
  for (int grid_row = 0; grid_row < 3; ++grid_row) {
    ImageRef arch = image_ref(ImageSet::HairTile, 2 * grid_row);
    const ScreenOffset left = slot_offset(2 * grid_row);
    // 0, 4 and 8 are the top row of tiles; 0x140 is 8 lines lower and 0x280 is 16, where the
    // middle tile is left out to keep the arch open.
    for (int offset : {0, 4, 8, 0x140, 0x148, 0x280, 0x288})
      blit_rect_keep(arch, static_cast<ScreenOffset>(left + offset), 8, 4, plot_overlay, colour);
    ImageRef strip = image_ref(ImageSet::HairTile, 2 * grid_row + 1);
    const ScreenOffset right = slot_offset(2 * grid_row + 1);
    for (int offset : {0, 4, 8}) blit_rect_keep(strip, static_cast<ScreenOffset>(right + offset), 8, 4, plot_overlay, colour);
  }
}

Step menu_arrow_step(std::uint8_t);
Step menu_move_arrow(std::uint8_t);
Step menu_change_colour(std::uint8_t);
Step variant_picker(std::uint8_t);
Step picker_arrow_step(std::uint8_t);
Step picker_next_slot(std::uint8_t);
Step picker_choose(std::uint8_t);
Step picker_change_colour(std::uint8_t);

// Keys without an entry of their own return to menu_arrow_step, which draws the arrow again in the
// same cell.
constexpr DispatchTable MENU_TABLE = [] {
  DispatchTable t = screen_table(menu_arrow_step);
  t[key_index(Key::Space)] = menu_move_arrow;
  t[key_index(Key::Enter)] = variant_picker;
  t[key_index(Key::Esc)] = menu_change_colour;
  return t;
}();

constexpr DispatchTable PICKER_TABLE = [] {
  DispatchTable t = screen_table(picker_arrow_step);
  t[key_index(Key::Space)] = picker_next_slot;
  t[key_index(Key::Enter)] = picker_choose;
  t[key_index(Key::Esc)] = picker_change_colour;
  return t;
}();

Step menu_arrow_step(std::uint8_t) {
  bios_set_cursor(data().menu_arrow);
  put_char(ARROW_CHAR);
  return read_key_dispatch(MENU_TABLE);
}

Step menu_move_arrow(std::uint8_t) {
  // Blanking works from the cursor, so it must come before menu_arrow_step puts the cursor on the
  // new row.
  blank_arrow();
  step_menu_arrow();
  return {menu_arrow_step, 0};
}

Step menu_change_colour(std::uint8_t) {
  auto& colour = data().face.feature_colour[static_cast<std::size_t>(marked_feature())];
  colour = next_colour(colour);
  // The full redraw shows the icon in its new colour; menu_arrow is untouched, so the same feature
  // stays marked.
  return {build_mode, 0};
}

// Also entered again after a colour change in the picker. menu_arrow does not move while the
// picker is up, so marked_feature still gives the same feature.
Step variant_picker(std::uint8_t) {
  clear_rect(MENU_AREA, MENU_AREA_LINES, MENU_AREA_BYTES);
  DataArea& d = data();
  d.selected_feature = static_cast<std::uint8_t>(marked_feature());
  const std::uint8_t colour = d.face.feature_colour[d.selected_feature];
  switch (d.selected_feature) {
    case MOUTH: draw_variant_grid(image_ref(ImageSet::Mouth), 16, 12, colour); break;
    case EYES:
      draw_variant_grid(image_ref(ImageSet::Eye), 16, 6, colour);
      draw_variant_grid_mirrored(image_ref(ImageSet::Eye), 16, 6, colour);
      break;
    case EARS: draw_variant_grid(image_ref(ImageSet::Ear), 24, 4, colour); break;
    case NOSE: draw_variant_grid(image_ref(ImageSet::Nose), 30, 8, colour); break;
    default: draw_hair_previews(colour); break;
  }
  d.picker_arrow = FIRST_PICKER_ARROW;
  return {picker_arrow_step, 0};
}

Step picker_arrow_step(std::uint8_t) {
  bios_set_cursor(data().picker_arrow);
  put_char(ARROW_CHAR);
  return read_key_dispatch(PICKER_TABLE);
}

// Goes across, then down four rows: 0x0900, 0x0908, 0x0D00, 0x0D08, 0x1100, 0x1108, and from there
// row 21 wraps back to 0x0900.
Step picker_next_slot(std::uint8_t) {
  blank_arrow();
  int row = data().picker_arrow >> 8;
  int column = (data().picker_arrow & 0xFF) + 8;
  if (column == 16) {
    column = 0;
    row += 4;
  }
  if (row == 21) row = 9;
  data().picker_arrow = static_cast<std::uint16_t>(row << 8 | column);
  return {picker_arrow_step, 0};
}

Step picker_choose(std::uint8_t) {
  DataArea& d = data();
  // Rows 9, 13 and 17 give 0, 2 and 4, which leaves the low bit free for the column: row 13,
  // column 8 gives 2 | 1 = 3.
  const int v = (((d.picker_arrow >> 8) - 9) / 2) | ((d.picker_arrow & 0xFF) / 8);
  FaceState& face = d.face;
  switch (d.selected_feature) {
    case MOUTH:
      face.mouth_image = image_ref(ImageSet::Mouth, v);
      // The tongue takes the mouth's variant number, so the two change together.
      face.tongue_image = image_ref(ImageSet::Tongue, v);
      break;
    case EYES: face.eye_image = image_ref(ImageSet::Eye, v); break;
    case EARS: face.ear_image = image_ref(ImageSet::Ear, v); break;
    case NOSE: face.nose_image = image_ref(ImageSet::Nose, v); break;
    default:
      face.hair_variant = static_cast<std::uint8_t>(v);
      face.hair_image = image_ref(ImageSet::HairTile, v);
      break;
  }
  // The menu comes back with the next feature marked, so pressing Enter again opens that one's
  // picker.
  step_menu_arrow();
  return {build_mode, 0};
}

Step picker_change_colour(std::uint8_t) {
  auto& colour = data().face.feature_colour[data().selected_feature];
  colour = next_colour(colour);
  draw_build_frame();
  return {variant_picker, 0};
}

}  // namespace

Step build_mode(std::uint8_t) {
  draw_build_frame();
  for (const MenuEntry& entry : MENU) print_message(entry.name);
  // 0x280 is 16 lines, or two text rows, so icon f stands level with arrow row 8 + 2 * f.
  for (int f = 0; f < FEATURE_COUNT; ++f)
    draw_icon(image_ref(MENU[static_cast<std::size_t>(f)].icon), static_cast<ScreenOffset>(FIRST_SLOT + 0x280 * f),
              data().face.feature_colour[static_cast<std::size_t>(f)]);
  return {menu_arrow_step, 0};
}

}  // namespace bobblekin
