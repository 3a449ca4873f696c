#include "host/window_keys.h"

#include <cstdint>

#include "host/pc_keyboard.h"

namespace host {

namespace {

// PC set-1 scan codes of the keys that pc_key() knows, by physical place.
std::uint8_t main_block_scan(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return static_cast<std::uint8_t>(0x02 + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(0x3B + (code - SDL_SCANCODE_F1));
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    static constexpr std::uint8_t LETTERS[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    };
    return LETTERS[code - SDL_SCANCODE_A];
  }
  switch (code) {
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;  // the same place on an ISO keyboard
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    default: return 0;
  }
}

// The PC's numeric pad, which doubles as its cursor pad: with Num Lock (or
// Shift, but not both) it types digits, otherwise it moves, character 00h.
struct PadKey {
  SDL_Scancode pad;
  SDL_Scancode grey;  // the separate key of a modern keyboard that does the same move
  std::uint8_t scan;
  char digit;
};
constexpr PadKey PAD_KEYS[] = {
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME, 0x47, '7'},     {SDL_SCANCODE_KP_8, SDL_SCANCODE_UNKNOWN, 0x48, '8'},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP, 0x49, '9'},   {SDL_SCANCODE_KP_4, SDL_SCANCODE_UNKNOWN, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, SDL_SCANCODE_UNKNOWN, 0x4C, '5'},  {SDL_SCANCODE_KP_6, SDL_SCANCODE_UNKNOWN, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_END, 0x4F, '1'},      {SDL_SCANCODE_KP_2, SDL_SCANCODE_UNKNOWN, 0x50, '2'},
    {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN, 0x51, '3'}, {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE, 0x53, '.'},
};

std::optional<platform::KeyPress> pad_key(SDL_Scancode code, bool digits) {
  for (const PadKey& k : PAD_KEYS) {
    if (code == k.grey) return platform::KeyPress{0x00, k.scan};
    if (code != k.pad) continue;
    if (digits) return platform::KeyPress{static_cast<std::uint8_t>(k.digit), k.scan};
    if (k.scan == 0x4C) return std::nullopt;  // the middle key moves nowhere
    return platform::KeyPress{0x00, k.scan};
  }
  switch (code) {
    case SDL_SCANCODE_KP_MINUS: return platform::KeyPress{'-', 0x4A};
    case SDL_SCANCODE_KP_PLUS: return platform::KeyPress{'+', 0x4E};
    case SDL_SCANCODE_KP_MULTIPLY: return platform::KeyPress{'*', 0x37};
    // Keys of later keyboards, delivered as the BIOS reports their main-block twins.
    case SDL_SCANCODE_KP_DIVIDE: return platform::KeyPress{'/', 0x35};
    case SDL_SCANCODE_KP_ENTER: return platform::KeyPress{0x0D, 0x1C};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<platform::KeyPress> pc_key_for(const SDL_Keysym& key) {
  if (key.mod & (KMOD_ALT | KMOD_GUI)) return std::nullopt;
  const Modifiers modifiers{(key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0, (key.mod & KMOD_CAPS) != 0};
  if (const std::uint8_t scan = main_block_scan(key.scancode)) return pc_key(scan, modifiers);
  if (modifiers.ctrl) return std::nullopt;
  return pad_key(key.scancode, ((key.mod & KMOD_NUM) != 0) != modifiers.shift);
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

}  // namespace host
