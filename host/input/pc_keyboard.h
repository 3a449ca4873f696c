#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/input/usb_usages.h"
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

// The keys the PC's keyboard has a twin for, by the names this code uses,
// as USB usages (see usb_usages.h).
namespace usb {
inline constexpr std::uint16_t A = usb_usage("KeyA");
inline constexpr std::uint16_t Z = usb_usage("KeyZ");
inline constexpr std::uint16_t DIGIT_1 = usb_usage("Digit1");
inline constexpr std::uint16_t DIGIT_0 = usb_usage("Digit0");
inline constexpr std::uint16_t ENTER = usb_usage("Enter");
inline constexpr std::uint16_t ESCAPE = usb_usage("Escape");
inline constexpr std::uint16_t BACKSPACE = usb_usage("Backspace");
inline constexpr std::uint16_t TAB = usb_usage("Tab");
inline constexpr std::uint16_t SPACE = usb_usage("Space");
inline constexpr std::uint16_t MINUS = usb_usage("Minus");
inline constexpr std::uint16_t EQUALS = usb_usage("Equal");
inline constexpr std::uint16_t LEFT_BRACKET = usb_usage("BracketLeft");
inline constexpr std::uint16_t RIGHT_BRACKET = usb_usage("BracketRight");
inline constexpr std::uint16_t BACKSLASH = usb_usage("Backslash");
inline constexpr std::uint16_t SEMICOLON = usb_usage("Semicolon");
inline constexpr std::uint16_t APOSTROPHE = usb_usage("Quote");
inline constexpr std::uint16_t GRAVE = usb_usage("Backquote");
inline constexpr std::uint16_t COMMA = usb_usage("Comma");
inline constexpr std::uint16_t PERIOD = usb_usage("Period");
inline constexpr std::uint16_t SLASH = usb_usage("Slash");
inline constexpr std::uint16_t F1 = usb_usage("F1");
inline constexpr std::uint16_t INSERT = usb_usage("Insert");
inline constexpr std::uint16_t HOME = usb_usage("Home");
inline constexpr std::uint16_t PAGE_UP = usb_usage("PageUp");
inline constexpr std::uint16_t DELETE = usb_usage("Delete");
inline constexpr std::uint16_t END = usb_usage("End");
inline constexpr std::uint16_t PAGE_DOWN = usb_usage("PageDown");
inline constexpr std::uint16_t RIGHT = usb_usage("ArrowRight");
inline constexpr std::uint16_t LEFT = usb_usage("ArrowLeft");
inline constexpr std::uint16_t DOWN = usb_usage("ArrowDown");
inline constexpr std::uint16_t UP = usb_usage("ArrowUp");
inline constexpr std::uint16_t PAD_DIVIDE = usb_usage("NumpadDivide");
inline constexpr std::uint16_t PAD_MULTIPLY = usb_usage("NumpadMultiply");
inline constexpr std::uint16_t PAD_MINUS = usb_usage("NumpadSubtract");
inline constexpr std::uint16_t PAD_PLUS = usb_usage("NumpadAdd");
inline constexpr std::uint16_t PAD_ENTER = usb_usage("NumpadEnter");
inline constexpr std::uint16_t PAD_1 = usb_usage("Numpad1");
inline constexpr std::uint16_t PAD_0 = usb_usage("Numpad0");
inline constexpr std::uint16_t PAD_PERIOD = usb_usage("NumpadDecimal");
inline constexpr std::uint16_t NON_US_BACKSLASH = usb_usage("IntlBackslash");
// An ISO keyboard's key left of Enter: the US backslash's place. Browsers
// name it Backslash too, so it has no row of its own in USB_KEYS.
inline constexpr std::uint16_t NON_US_HASH = 0x32;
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
