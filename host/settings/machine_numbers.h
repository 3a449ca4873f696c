#pragma once
// The numbers that pick the machine, read one way wherever they are written:
// on the command line and in a script's options line. Decimal, or
// hexadecimal after 0x or 0X; a leading 0 is no octal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A whole number no larger than `most`, or none.
std::optional<unsigned> parse_whole_number(std::string_view text, unsigned most);

// --machine-id and --timer-phase: the value, or none with `error` naming
// the option and what it takes.
std::optional<std::uint8_t> parse_machine_id(std::string_view text, std::string& error);
std::optional<std::uint16_t> parse_timer_phase(std::string_view text, std::string& error);

}  // namespace host
