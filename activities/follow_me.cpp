/*
 * Plays a memory game: the face acts out a growing sequence of letters and the player types it
 * back. turn adds a letter, performs the sequence and hands over to repeat_wait; repeat_letter
 * checks one key at a time and ends in success, which starts another turn, or failure, which
 * returns to intro. The sequence is held in the same program_line and program_length that the
 * Program screen uses.
 */
#include "activities/follow_me.h"

#include "activities/program_line.h"
#include "activities/screens.h"
#include "expressions/perform_action.h"
#include "render/face.h"
#include "render/screen.h"
#include "shell/bios_calls.h"
#include "shell/pc.h"
#include "shell/text_output.h"

namespace bobblekin {

namespace {

// About 0.93 s on the PC, and 2.09 s on the PCjr, whose passes are slower.
constexpr std::uint32_t PAUSE_PASSES = 4 * 65536;
constexpr std::uint8_t FLASH_BACKGROUND = 0x01;   // blue, normal colours

Step intro(std::uint8_t);
Step start(std::uint8_t);
Step repeat_wait(std::uint8_t);
Step repeat_letter(std::uint8_t key);

constexpr DispatchTable INTRO_TABLE = [] {
  DispatchTable t = screen_table(intro);
  t[key_index(Key::Enter)] = start;
  return t;
}();

constexpr DispatchTable REPEAT_TABLE = [] {
  DispatchTable t = screen_table(repeat_wait);
  for (const Key k : EXPRESSION_KEYS) t[key_index(k)] = repeat_letter;
  return t;
}();

Step intro(std::uint8_t) {
  print_message(Message::FollowMe);
  print_message(Message::EnterWhenReady);
  clear_rect(0x0500, 8, 80);
  return read_key_dispatch(INTRO_TABLE);
}

Step turn() {
  DataArea& d = data();
  put_char(0x0D);
  for (int i = 0; i < PROGRAM_SLOTS; ++i) put_char('_');
  for (char c : std::string_view(" HIGH:")) put_char(static_cast<std::uint8_t>(c));
  // Counted before the new letter: the length just repeated.
  if (d.best_length < d.program_length) d.best_length = static_cast<std::uint16_t>(d.program_length);
  print_number(d.best_length, 2);
  put_char(0x0D);
  pc().spin(PAUSE_PASSES * pc().busy_loop_pass_cycles());

  const std::uint8_t letter = KEY_TABLE[key_index(EXPRESSION_KEYS[random_below(static_cast<std::uint16_t>(EXPRESSION_KEYS.size()))])];
  const std::uint16_t length = d.program_length;
  if (length >= PROGRAM_SLOTS) return {intro, 0};  // thirty repeated: the game is over
  d.program_line.slots[length] = letter;
  d.program_length = static_cast<std::uint16_t>(length + 1);

  // The whole sequence is acted out each turn, not just the new letter.
  for (std::uint16_t i = 0; i < data().program_length; ++i) perform_action(data().program_line.slots[i]);
  // Drops keys pressed during the performance, which would otherwise be read as answers.
  flush_keyboard();
  data().repeat_position = 0;
  return {repeat_wait, 0};
}

Step start(std::uint8_t) {
  reset_program_line();
  data().program_length = 0;
  clear_rect(0x0000, 40, 80);
  put_char(0x0A);
  put_char(0x0A);
  return turn();
}

Step repeat_wait(std::uint8_t) { return read_key_dispatch(REPEAT_TABLE); }

Step success() {
  bios_set_colour(0, FLASH_BACKGROUND);
  perform_action('W');
  perform_action('S');
  bios_set_colour(0, static_cast<std::uint8_t>(data().background_choice));
  // Needed after the thirtieth letter too: turn is what records the 30 and then ends the game.
  return turn();
}

// best_length is not touched here: failing at five letters leaves the four that turn has already
// counted.
Step failure() {
  perform_action('T');
  perform_action('T');
  return {intro, 0};
}

Step repeat_letter(std::uint8_t key) {
  DataArea& d = data();
  put_char(key);
  const std::uint16_t i = d.repeat_position;
  // i stays below program_length: turn adds a letter before setting it to 0, and success takes
  // over once the two are equal.
  if (key != d.program_line.slots[i]) return failure();
  d.repeat_position = static_cast<std::uint16_t>(i + 1);
  if (d.repeat_position == d.program_length) return success();
  return {repeat_wait, 0};
}

}  // namespace

std::uint16_t random_below(std::uint16_t n) {
  DataArea& d = data();
  // The product keeps its low 16 bits. Seed 1000 becomes 259000 - 3 * 65536 = 62392, and with n =
  // 6 the result is 374352 >> 16 = 5. A seed of 0 would stay 0.
  d.random_seed = static_cast<std::uint16_t>(d.random_seed * 259u);
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(n) * d.random_seed) >> 16);
}

Step game_mode(std::uint8_t) {
  clear_screen();
  draw_face();
  print_message(Message::ModeBar);
  for (Message m = Message::LegendWink; m <= Message::LegendEarWiggle; m = static_cast<Message>(static_cast<int>(m) + 1))
    print_message(m);
  return {intro, 0};
}

}  // namespace bobblekin
