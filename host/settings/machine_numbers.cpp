/*
 * Reads the numbers that pick a machine, with one strict parser behind two wrappers that add the
 * range and the fault text.
 */
#include "host/settings/machine_numbers.h"

#include <charconv>

#include "host/files/shown_text.h"

namespace host {

std::optional<unsigned> parse_whole_number(std::string_view text, unsigned most) {
  int base = 10;
  // A bare 0x is left to the decimal reading, which stops at the x and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so 12a is refused; so is a minus sign, which from_chars does
  // not take for an unsigned type.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> parse_machine_id(std::string_view text, std::string& error) {
  if (const auto value = parse_whole_number(text, 0xFF)) return static_cast<std::uint8_t>(*value);
  error = "--machine-id takes one byte, such as 0xFE or 252, not '" + shown_text(text) + "'";
  return std::nullopt;
}

std::optional<std::uint16_t> parse_timer_phase(std::string_view text, std::string& error) {
  if (const auto value = parse_whole_number(text, 0xFFFF)) return static_cast<std::uint16_t>(*value);
  error = "--timer-phase is a count from 0 to 65535, not '" + shown_text(text) + "'";
  return std::nullopt;
}

}  // namespace host
