/*
 * Asks two yes-or-no questions, sound and then background, and goes on to build_mode. Each
 * question waits in a step with its own table: a key that is no answer waits again without
 * reprinting, and 1 to 4 leave for their screens.
 */
#include "activities/screens.h"
#include "render/screen.h"
#include "shell/bios_calls.h"
#include "shell/pc.h"
#include "shell/text_output.h"

namespace bobblekin {

namespace {

constexpr std::uint16_t WHITE_BACKGROUND = 0x0007;  // light grey, normal colours
constexpr std::uint16_t DARK_BACKGROUND = 0x0010;   // black, intensified colours

Step sound_question(std::uint8_t);
Step sound_answer(std::uint8_t key);
Step background_question(std::uint8_t);
Step white_background(std::uint8_t);
Step dark_background(std::uint8_t);

constexpr DispatchTable SOUND_TABLE = [] {
  DispatchTable t = screen_table(sound_question);
  t[key_index(Key::Y)] = sound_answer;
  t[key_index(Key::N)] = sound_answer;
  return t;
}();

constexpr DispatchTable BACKGROUND_TABLE = [] {
  DispatchTable t = screen_table(background_question);
  t[key_index(Key::Y)] = white_background;
  t[key_index(Key::N)] = dark_background;
  return t;
}();

Step sound_question(std::uint8_t) { return read_key_dispatch(SOUND_TABLE); }

// One handler serves both Y and N, as the key itself is what gets stored. It is stored at once, so
// leaving at the next question keeps it.
Step sound_answer(std::uint8_t key) {
  data().sound_switch = key;
  print_message(Message::BackgroundQuestion);
  return {background_question, 0};
}

Step background_question(std::uint8_t) { return read_key_dispatch(BACKGROUND_TABLE); }

Step set_background(std::uint8_t palette, std::uint16_t background) {
  bios_set_colour(1, palette);
  // Kept because the Follow Me game changes the background for a moment and then restores it from
  // here.
  data().background_choice = background;
  bios_set_colour(0, static_cast<std::uint8_t>(background));
  return {build_mode, 0};
}

Step white_background(std::uint8_t) { return set_background(0, WHITE_BACKGROUND); }
Step dark_background(std::uint8_t) { return set_background(1, DARK_BACKGROUND); }

}  // namespace

Step choices_mode(std::uint8_t) {
  clear_screen();
  print_message(Message::ModeBar);
  print_message(Message::SoundQuestion);
  return {sound_question, 0};
}

}  // namespace bobblekin
