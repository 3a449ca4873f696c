/*
 * Maps PC scan codes, characters and script names to key presses, each a character byte with a
 * scan code. Two constant tables hold the layout: one for keys with a plain and a shifted
 * character, one for named keys whose byte does not depend on Shift. pc_key() goes from a scan
 * code and modifiers to a press. key_for_name() tries a single character, then a name from the
 * table, f1 to f10 and last ctrl+, whose byte it gets by way of pc_key().
 */
#include "host/pc_keyboard.h"

#include <array>
#include <cctype>
#include <string>

namespace host {

namespace {

struct ScanChars {
  std::uint8_t scan;
  char normal;
  char shifted;
};

// The keys that type a character, by scan code.
constexpr ScanChars CHARACTER_KEYS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct ControlKey {
  std::uint8_t scan;
  std::uint8_t character;
  std::string_view name;
};

// The names must be in lower case, as key_for_name() lowers what it compares with them. A
// character of 0x00 leaves the scan code alone to tell the key.
constexpr ControlKey CONTROL_KEYS[] = {
    {0x01, 0x1B, "esc"}, {0x0E, 0x08, "backspace"}, {0x0F, 0x09, "tab"}, {0x1C, 0x0D, "enter"},
    {0x39, 0x20, "space"}, {0x48, 0x00, "up"},       {0x50, 0x00, "down"}, {0x4B, 0x00, "left"},
    {0x4D, 0x00, "right"},
};

constexpr std::uint8_t F1_SCAN = 0x3B;

const ScanChars* by_scan(std::uint8_t scan) {
  for (const ScanChars& k : CHARACTER_KEYS)
    if (k.scan == scan) return &k;
  return nullptr;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<platform::KeyPress> pc_key(std::uint8_t scan, Modifiers m) {
  // Space is passed over here and found among the character keys below, where Ctrl has a case for
  // it.
  for (const ControlKey& k : CONTROL_KEYS)
    if (k.scan == scan && k.character != 0x20) return platform::KeyPress{k.character, scan};
  if (scan >= F1_SCAN && scan < F1_SCAN + 10) return platform::KeyPress{0x00, scan};
  const ScanChars* key = by_scan(scan);
  if (!key) return std::nullopt;
  const bool letter = std::isalpha(static_cast<unsigned char>(key->normal));
  if (m.ctrl) {
    // Letters count from 1: Ctrl+C is 'C' - 'A' + 1 = 3, whatever Shift and Caps Lock say.
    if (letter) return platform::KeyPress{static_cast<std::uint8_t>(key->shifted - 'A' + 1), scan};
    if (key->normal == '[') return platform::KeyPress{0x1B, scan};
    if (key->normal == ' ') return platform::KeyPress{0x20, scan};
    return std::nullopt;
  }
  // Caps Lock turns Shift round for letters only: with both on, the A key gives a, but the 1 key
  // gives !.
  const bool upper = letter ? (m.shift != m.caps_lock) : m.shift;
  return platform::KeyPress{static_cast<std::uint8_t>(upper ? key->shifted : key->normal), scan};
}

std::optional<platform::KeyPress> key_for_character(char c) {
  for (const ScanChars& k : CHARACTER_KEYS) {
    if (k.normal == c) return platform::KeyPress{static_cast<std::uint8_t>(c), k.scan};
    if (k.shifted == c) return platform::KeyPress{static_cast<std::uint8_t>(c), k.scan};
  }
  return std::nullopt;
}

std::optional<platform::KeyPress> key_for_name(std::string_view name) {
  if (name.size() == 1) return key_for_character(name[0]);
  const std::string n = lower(name);
  for (const ControlKey& k : CONTROL_KEYS)
    if (k.name == n) return platform::KeyPress{k.character, k.scan};
  if (n.size() >= 2 && n[0] == 'f') {
    const std::string digits = n.substr(1);
    // Two digits at most keep std::stoi in range, and the size test above keeps it from an empty
    // string. f10 gives 0x3B + 9 = 0x44.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int f = std::stoi(digits);
      if (f >= 1 && f <= 10) return platform::KeyPress{0x00, static_cast<std::uint8_t>(F1_SCAN + f - 1)};
    }
  }
  if (n.size() == 6 && n.compare(0, 5, "ctrl+") == 0) {
    // The name is in lower case by now, so ctrl+C and ctrl+c are one. ctrl+1 finds its key, but
    // pc_key() gives none for it.
    const std::optional<platform::KeyPress> base = key_for_character(n[5]);
    if (base) return pc_key(base->scan, Modifiers{false, true, false});
  }
  return std::nullopt;
}

}  // namespace host
