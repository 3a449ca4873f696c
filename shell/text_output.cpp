/*
 * Prints "$"-ended records and fixed-width numbers, sending each character through put_char to the
 * BIOS teletype.
 */
#include "shell/text_output.h"

#include "shell/bios_calls.h"
#include "shell/data_area.h"
#include "shell/keyboard_input.h"
#include "shell/pc.h"

namespace bobblekin {

void put_char(std::uint8_t character) { bios_teletype(character); }

void print_message(std::uint16_t record) {
  // The cursor word is stored low byte first: bytes 05h, 0Ah give 0A05h.
  bios_set_cursor(static_cast<std::uint16_t>(data_byte(record) | data_byte(static_cast<std::uint16_t>(record + 1)) << 8));
  for (std::uint16_t at = static_cast<std::uint16_t>(record + 2);; ++at) {
    const std::uint8_t c = data_byte(at);
    // Only a "$" ends the loop, so every record needs one.
    if (c == '$') return;
    put_char(c);
  }
}

void print_message(Message message) { print_message(message_record(message)); }

void print_message_wait(Message message, std::uint16_t ticks) {
  print_message(message);
  (void)wait_key_timed(ticks);
}

void print_number(std::uint16_t value, int digits) {
  // Digit i counted from the right is the remainder left after i divisions by 10.
  for (int i = digits - 1; i >= 0; --i) {
    // Digits beyond the width are dropped: with two digits, 1234 prints 34 and 7 prints 07.
    std::uint16_t v = value;
    for (int k = 0; k < i; ++k) v = static_cast<std::uint16_t>(v / 10);
    put_char(static_cast<std::uint8_t>('0' + v % 10));
  }
}

}  // namespace bobblekin
