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

// A key of a keyboard of today by its USB usage (page 07h), the numbering
// SDL's scancodes share. Only the keys the PC's keyboard has a twin for.
namespace usb {
inline constexpr std::uint16_t A = 0x04, Z = 0x1D, DIGIT_1 = 0x1E, DIGIT_0 = 0x27, ENTER = 0x28, ESCAPE = 0x29,
                               BACKSPACE = 0x2A, TAB = 0x2B, SPACE = 0x2C, MINUS = 0x2D, EQUALS = 0x2E,
                               LEFT_BRACKET = 0x2F, RIGHT_BRACKET = 0x30, BACKSLASH = 0x31, NON_US_HASH = 0x32,
                               SEMICOLON = 0x33, APOSTROPHE = 0x34, GRAVE = 0x35, COMMA = 0x36, PERIOD = 0x37,
                               SLASH = 0x38, F1 = 0x3A, INSERT = 0x49, HOME = 0x4A, PAGE_UP = 0x4B, DELETE = 0x4C,
                               END = 0x4D, PAGE_DOWN = 0x4E, RIGHT = 0x4F, LEFT = 0x50, DOWN = 0x51, UP = 0x52,
                               PAD_DIVIDE = 0x54, PAD_MULTIPLY = 0x55, PAD_MINUS = 0x56, PAD_PLUS = 0x57,
                               PAD_ENTER = 0x58, PAD_1 = 0x59, PAD_0 = 0x62, PAD_PERIOD = 0x63,
                               NON_US_BACKSLASH = 0x64;
}  // namespace usb

// The lock and shift states of a keyboard of today. Alt and the system key
// belong to the front end and the desktop, and are not seen here.
struct HostKeys {
  bool shift = false;
  bool ctrl = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// What a PC keyboard and its BIOS would deliver for this key going down: the
// key taken by its physical place (a US layout, whatever the desktop's), none
// for keys a PC keyboard lacks. The front ends take keys through
// pc_key_as_labelled, which comes here for the keys that keep their place.
std::optional<platform::KeyPress> pc_key_for_usb(std::uint16_t usage, HostKeys keys);

// Whether the key at this place types a character on the desktop's layout
// (letters, digits, punctuation, Space): such keys are taken by what they
// type, the rest by their place.
bool types_character(std::uint16_t usage);

// What a PC keyboard and its BIOS would deliver for this key, taken as the
// child's keyboard is labelled: a key that types a character is handed on
// as that character with the scan code of the US key that gives it, as a
// country's keyboard driver gave them to programs; `character` is what the
// desktop's layout made of the key (0 for none: a dead key, or one the
// layout leaves empty). A character no US key gives (an accented letter)
// gives nothing. Keys without a character, and every key with Ctrl, keep
// their place (see pc_key_for_usb).
std::optional<platform::KeyPress> pc_key_as_labelled(std::uint16_t usage, char32_t character, HostKeys keys);

// The press that types this character (Shift held where it needs it).
std::optional<platform::KeyPress> key_for_character(char c);

// A key by its script name: a printable character, or enter, esc, space,
// backspace, tab, f1..f10, up, down, left, right, ctrl+LETTER, ctrl+[.
std::optional<platform::KeyPress> key_for_name(std::string_view name);

}  // namespace host
