#include "host/input/pc_keyboard.h"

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

// Ctrl with the keys of the pad that move: the BIOS's own codes for them.
std::optional<platform::KeyPress> ctrl_move(std::uint8_t scan) {
  switch (scan) {
    case 0x47: return platform::KeyPress{0x00, 0x77};  // Home
    case 0x4F: return platform::KeyPress{0x00, 0x75};  // End
    case 0x49: return platform::KeyPress{0x00, 0x84};  // PgUp
    case 0x51: return platform::KeyPress{0x00, 0x76};  // PgDn
    case 0x4B: return platform::KeyPress{0x00, 0x73};  // left
    case 0x4D: return platform::KeyPress{0x00, 0x74};  // right
    default: return std::nullopt;                      // up, down and the rest give nothing
  }
}

std::optional<platform::KeyPress> pc_key(std::uint8_t scan, Modifiers m) {
  using platform::KeyPress;
  // The keys whose code Ctrl or Shift changes, as the PC's BIOS gives them.
  switch (scan) {
    case 0x01: return KeyPress{0x1B, scan};
    case 0x0E: return KeyPress{static_cast<std::uint8_t>(m.ctrl ? 0x7F : 0x08), scan};
    case 0x0F:
      if (m.ctrl) return std::nullopt;
      return KeyPress{static_cast<std::uint8_t>(m.shift ? 0x00 : 0x09), scan};  // Shift+Tab: the back tab
    case 0x1C: return KeyPress{static_cast<std::uint8_t>(m.ctrl ? 0x0A : 0x0D), scan};  // Ctrl+Enter: line feed
    case 0x48: case 0x50: case 0x4B: case 0x4D:
      if (m.ctrl) return ctrl_move(scan);
      return KeyPress{0x00, scan};
    default: break;
  }
  if (scan >= F1_SCAN && scan < F1_SCAN + 10) {
    const int f = scan - F1_SCAN;
    if (m.ctrl) return KeyPress{0x00, static_cast<std::uint8_t>(0x5E + f)};
    if (m.shift) return KeyPress{0x00, static_cast<std::uint8_t>(0x54 + f)};
    return KeyPress{0x00, scan};
  }
  const ScanChars* key = by_scan(scan);
  if (!key) return std::nullopt;
  const bool letter = std::isalpha(static_cast<unsigned char>(key->normal));
  if (m.ctrl) {
    if (letter) return KeyPress{static_cast<std::uint8_t>(key->shifted - 'A' + 1), scan};
    switch (key->normal) {
      case '[': return KeyPress{0x1B, scan};
      case '\\': return KeyPress{0x1C, scan};
      case ']': return KeyPress{0x1D, scan};
      case '6': return KeyPress{0x1E, scan};
      case '-': return KeyPress{0x1F, scan};
      case '2': return KeyPress{0x00, 0x03};  // NUL, told apart by its code
      case ' ': return KeyPress{0x20, scan};
      default: return std::nullopt;
    }
  }
  const bool upper = letter ? (m.shift != m.caps_lock) : m.shift;
  return KeyPress{static_cast<std::uint8_t>(upper ? key->shifted : key->normal), scan};
}

namespace {

// The PC's set-1 scan codes of a keyboard of today's main block, by USB usage.
std::uint8_t main_block_scan(std::uint16_t usage) {
  if (usage >= usb::A && usage <= usb::Z) {
    static constexpr std::uint8_t LETTERS[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    };
    return LETTERS[usage - usb::A];
  }
  if (usage >= usb::DIGIT_1 && usage <= usb::DIGIT_1 + 8) return static_cast<std::uint8_t>(0x02 + (usage - usb::DIGIT_1));
  if (usage >= usb::F1 && usage <= usb::F1 + 9) return static_cast<std::uint8_t>(F1_SCAN + (usage - usb::F1));
  switch (usage) {
    case usb::DIGIT_0: return 0x0B;
    case usb::ENTER: return 0x1C;
    case usb::ESCAPE: return 0x01;
    case usb::BACKSPACE: return 0x0E;
    case usb::TAB: return 0x0F;
    case usb::SPACE: return 0x39;
    case usb::MINUS: return 0x0C;
    case usb::EQUALS: return 0x0D;
    case usb::LEFT_BRACKET: return 0x1A;
    case usb::RIGHT_BRACKET: return 0x1B;
    case usb::BACKSLASH: return 0x2B;
    case usb::NON_US_HASH: return 0x2B;  // the same place on an ISO keyboard
    case usb::SEMICOLON: return 0x27;
    case usb::APOSTROPHE: return 0x28;
    case usb::GRAVE: return 0x29;
    case usb::COMMA: return 0x33;
    case usb::PERIOD: return 0x34;
    case usb::SLASH: return 0x35;
    case usb::UP: return 0x48;
    case usb::DOWN: return 0x50;
    case usb::LEFT: return 0x4B;
    case usb::RIGHT: return 0x4D;
    default: return 0;
  }
}

// The PC's numeric pad, which doubles as its cursor pad: with Num Lock (or
// Shift, but not both) it types digits, otherwise it moves, character 00h.
struct PadKey {
  std::uint16_t pad;
  std::uint16_t grey;  // the separate key of a keyboard of today that does the same move; 0 for none
  std::uint8_t scan;
  char digit;
};
constexpr PadKey PAD_KEYS[] = {
    {usb::PAD_1 + 6, usb::HOME, 0x47, '7'}, {usb::PAD_1 + 7, 0, 0x48, '8'},     {usb::PAD_1 + 8, usb::PAGE_UP, 0x49, '9'},
    {usb::PAD_1 + 3, 0, 0x4B, '4'},         {usb::PAD_1 + 4, 0, 0x4C, '5'},     {usb::PAD_1 + 5, 0, 0x4D, '6'},
    {usb::PAD_1, usb::END, 0x4F, '1'},      {usb::PAD_1 + 1, 0, 0x50, '2'},     {usb::PAD_1 + 2, usb::PAGE_DOWN, 0x51, '3'},
    {usb::PAD_0, usb::INSERT, 0x52, '0'},   {usb::PAD_PERIOD, usb::DELETE, 0x53, '.'},
};

std::optional<platform::KeyPress> pad_key(std::uint16_t usage, bool digits, bool ctrl) {
  for (const PadKey& k : PAD_KEYS) {
    if (usage == k.grey) return ctrl ? ctrl_move(k.scan) : platform::KeyPress{0x00, k.scan};
    if (usage != k.pad) continue;
    if (ctrl) return ctrl_move(k.scan);
    if (digits) return platform::KeyPress{static_cast<std::uint8_t>(k.digit), k.scan};
    if (k.scan == 0x4C) return std::nullopt;  // the middle key moves nowhere
    return platform::KeyPress{0x00, k.scan};
  }
  if (ctrl) return std::nullopt;
  switch (usage) {
    case usb::PAD_MINUS: return platform::KeyPress{'-', 0x4A};
    case usb::PAD_PLUS: return platform::KeyPress{'+', 0x4E};
    case usb::PAD_MULTIPLY: return platform::KeyPress{'*', 0x37};
    // Keys of later keyboards, delivered as the BIOS reports their main-block twins.
    case usb::PAD_DIVIDE: return platform::KeyPress{'/', 0x35};
    case usb::PAD_ENTER: return platform::KeyPress{0x0D, 0x1C};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<platform::KeyPress> pc_key_for_usb(std::uint16_t usage, HostKeys keys) {
  const Modifiers modifiers{keys.shift, keys.ctrl, keys.caps_lock};
  if (const std::uint8_t scan = main_block_scan(usage)) return pc_key(scan, modifiers);
  return pad_key(usage, keys.num_lock != keys.shift, keys.ctrl);
}

bool types_character(std::uint16_t usage) {
  // The key beside the left Shift of an international keyboard has no place
  // on the PC's, but types a character on every layout that has it.
  if (usage == usb::NON_US_BACKSLASH) return true;
  const std::uint8_t scan = main_block_scan(usage);
  return scan != 0 && by_scan(scan) != nullptr;
}

std::optional<platform::KeyPress> pc_key_as_labelled(std::uint16_t usage, char32_t character, HostKeys keys) {
  if (keys.ctrl || !types_character(usage)) return pc_key_for_usb(usage, keys);
  if (character == 0 || character > 0x7F) return std::nullopt;
  return key_for_character(static_cast<char>(character));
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
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int f = std::stoi(digits);
      if (f >= 1 && f <= 10) return platform::KeyPress{0x00, static_cast<std::uint8_t>(F1_SCAN + f - 1)};
    }
  }
  if (n.size() == 6 && n.compare(0, 5, "ctrl+") == 0) {
    const std::optional<platform::KeyPress> base = key_for_character(n[5]);
    if (base) return pc_key(base->scan, Modifiers{false, true, false});
  }
  return std::nullopt;
}

}  // namespace host
