#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace host {

// The US layout of the PC keyboard: what character each scan code gives with
// the shift states the BIOS tracks.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool caps_lock = false;
};

// The key a PC keyboard delivers for a scan code under the modifiers, or none
// where the combination gives nothing (Ctrl with a digit, say).
std::optional<platform::KeyPress> pc_key(std::uint8_t scan, Modifiers modifiers);

// The press that types this character (Shift held where it needs it).
std::optional<platform::KeyPress> key_for_character(char c);

// A key by its script name: a printable character, or enter, esc, space,
// backspace, tab, f1..f10, up, down, left, right, ctrl+LETTER, ctrl+[.
std::optional<platform::KeyPress> key_for_name(std::string_view name);

}  // namespace host
