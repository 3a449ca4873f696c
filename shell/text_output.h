#pragma once
#include <cstdint>

#include "data/message_table.h"

namespace bobblekin {

// Text goes through the BIOS teletype, colour 3, at the BIOS cursor.
void put_char(std::uint8_t character);
// Prints the record at this data-area offset: cursor to its position, then its
// characters up to the "$".
void print_message(std::uint16_t record);
void print_message(Message message);
void print_message_wait(Message message, std::uint16_t ticks);
// Exactly `digits` decimal digits of the value, leading zeros included.
void print_number(std::uint16_t value, int digits);

}  // namespace bobblekin
