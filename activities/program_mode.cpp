/*
 * Runs the screen where letters are either acted out at once or written into a line and run
 * together. program_length holds both the mode and the count: NOT_WRITING, or the number of
 * letters written so far. Space switches between the two modes, and Enter performs the line and
 * then starts an empty one.
 */
#include "activities/program_line.h"
#include "activities/screens.h"
#include "expressions/perform_action.h"
#include "render/face.h"
#include "render/screen.h"
#include "shell/pc.h"
#include "shell/text_output.h"

namespace bobblekin {

namespace {

Step wait_for_key(std::uint8_t);
Step letter_key(std::uint8_t key);
Step space_key(std::uint8_t);
Step enter_key(std::uint8_t);

constexpr DispatchTable EDITOR_TABLE = [] {
  DispatchTable t = screen_table(wait_for_key);
  t[key_index(Key::Space)] = space_key;
  t[key_index(Key::Enter)] = enter_key;
  for (const Key k : EXPRESSION_KEYS) t[key_index(k)] = letter_key;
  t[key_index(Key::Dash)] = letter_key;
  return t;
}();

bool writing() { return data().program_length.as_signed() != NOT_WRITING; }

Step enter_not_writing() {
  print_message(Message::SpaceToWrite);
  print_message(Message::Blank28);
  print_message(Message::Blank30);
  data().program_length = static_cast<std::uint16_t>(NOT_WRITING);
  data().program_line.position = PROGRAM_LINE_POSITION;
  return {wait_for_key, 0};
}

Step start_writing() {
  data().program_length = 0;
  print_message(Message::EnterToRun);
  print_message(Message::SpaceToGetBack);
  reset_program_line();
  // The line is itself a message, with its position in front and "$" at the end, so it prints in
  // its own place.
  print_message(PROGRAM_LINE_OFFSET);
  return {wait_for_key, 0};
}

Step wait_for_key(std::uint8_t) { return read_key_dispatch(EDITOR_TABLE); }

Step letter_key(std::uint8_t key) {
  DataArea& d = data();
  // Outside writing, program_length is no slot number, so this must return before it is used as
  // one.
  if (!writing()) {
    perform_action(key);
    return {wait_for_key, 0};
  }
  const std::uint16_t n = d.program_length;
  if (n < PROGRAM_SLOTS) {  // slot 30 is the terminator: a full line takes no more
    d.program_line.slots[n] = key;
    d.program_length = static_cast<std::uint16_t>(n + 1);
    print_message(PROGRAM_LINE_OFFSET);
  }
  return {wait_for_key, 0};
}

// Leaving writing gives up the line: the next Space starts an empty one.
Step space_key(std::uint8_t) { return writing() ? enter_not_writing() : start_writing(); }

Step enter_key(std::uint8_t) {
  if (!writing()) return {wait_for_key, 0};
  // The run reads the line afresh each time: the count and slots are the data area's.
  for (std::uint16_t i = 0; i < data().program_length; ++i) perform_action(data().program_line.slots[i]);
  return start_writing();
}

}  // namespace

// Leaves program_length alone, so a caller starting a new line must set it to 0 as well.
void reset_program_line() {
  ProgramLine& line = data().program_line;
  line.position = PROGRAM_LINE_POSITION;
  line.slots.fill('_');
  line.terminator = '$';
}

Step program_mode(std::uint8_t) {
  clear_screen();
  draw_face();
  print_message(Message::ModeBar);
  // Counts through the enum, so the legends from LegendWink to LegendDelay must keep consecutive
  // values.
  for (Message m = Message::LegendWink; m <= Message::LegendDelay; m = static_cast<Message>(static_cast<int>(m) + 1))
    print_message(m);
  // Sets program_length to NOT_WRITING, whatever count the game left in it.
  return enter_not_writing();
}

}  // namespace bobblekin
