/*
 * Sorts SDL key events into what the machine receives and what the window does itself. A key that
 * types a character takes two calls: key_down stores its usage and modifiers in waiting_, and text
 * then joins them with the character the layout produced. Other keys are translated at once. The
 * window's own commands come from a separate lookup that keeps no state.
 */
#include "host/window/window_keys.h"

#include <cstdint>

#include "host/input/pc_keyboard.h"

namespace host {

// SDL numbers its scancodes as USB usages, which the translation takes.
static_assert(SDL_SCANCODE_A == usb::A && SDL_SCANCODE_RETURN == usb::ENTER && SDL_SCANCODE_TAB == usb::TAB &&
              SDL_SCANCODE_F1 == usb::F1 && SDL_SCANCODE_HOME == usb::HOME && SDL_SCANCODE_UP == usb::UP &&
              SDL_SCANCODE_KP_1 == usb::PAD_1 && SDL_SCANCODE_KP_0 == usb::PAD_0 && SDL_SCANCODE_KP_PERIOD == usb::PAD_PERIOD);

namespace {

HostKeys host_keys(Uint16 mod) {
  return HostKeys{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
}

// The one character of `utf8`, or 0 where it holds none or more than one
// (an input method's word, or a dead key's mark with the letter it did not
// combine with).
char32_t only_character(const char* utf8) {
  // Read as unsigned, because where char is signed a lead byte such as 0xC3 would be negative and
  // pass the ASCII test below.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  if (!p || !*p) return 0;
  int more;
  char32_t c;
  if (*p < 0x80) {
    c = *p;
    more = 0;
  } else if ((*p & 0xE0) == 0xC0) {
    c = *p & 0x1Fu;
    more = 1;
  } else if ((*p & 0xF0) == 0xE0) {
    c = *p & 0x0Fu;
    more = 2;
  } else if ((*p & 0xF8) == 0xF0) {
    c = *p & 0x07u;
    more = 3;
  } else {
    return 0;
  }
  for (++p; more > 0; --more, ++p) {
    // The terminating zero fails this test too, so a sequence cut short returns before anything
    // past the end is read.
    if ((*p & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    c = c << 6 | (*p & 0x3Fu);
  }
  return *p ? 0 : c;
}

}  // namespace

std::optional<platform::KeyPress> TypedKeys::key_down(const SDL_Keysym& key) {
  // Done before any early return, so that text arriving later cannot be matched to an older key.
  waiting_.reset();
  if (key.mod & (KMOD_ALT | KMOD_GUI)) return std::nullopt;
  const auto usage = static_cast<std::uint16_t>(key.scancode);
  const HostKeys keys = host_keys(key.mod);
  if (!keys.ctrl && types_character(usage)) {
    waiting_ = Waiting{usage, keys};
    return std::nullopt;
  }
  return pc_key_for_usb(usage, keys);
}

std::optional<platform::KeyPress> TypedKeys::text(const char* utf8) {
  // Text with no key held for it is not the machine's: a key taken with
  // Ctrl by its place, or one the key list took.
  if (!waiting_) return std::nullopt;
  // Copied first, since the reset destroys the stored value; a second text for the same key then
  // finds nothing waiting.
  const Waiting key = *waiting_;
  waiting_.reset();
  return pc_key_as_labelled(key.usage, only_character(utf8), key.keys);
}

bool is_modifier(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK: case SDL_SCANCODE_MODE:
      return true;
    default:
      return false;
  }
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

}  // namespace host

namespace host {

std::optional<WindowCommand> window_command_for(const SDL_Keysym& key) {
  const bool ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_ALT;
  // Tested before the Ctrl branches, so Alt+Enter toggles even with Ctrl or Shift held.
  if (is_fullscreen_toggle(key)) return WindowCommand::fullscreen;
  if (ctrl && !alt && !(key.mod & KMOD_SHIFT) && key.scancode == SDL_SCANCODE_F1) return WindowCommand::key_list;
  if (ctrl && alt) {
    if (key.scancode == SDL_SCANCODE_HOME) return WindowCommand::power_cycle;
    if (key.scancode == SDL_SCANCODE_F5) return WindowCommand::video;
    if (key.scancode == SDL_SCANCODE_F6) return WindowCommand::session;
    // Stops here so that Ctrl+Alt+F7, for one, does not fall through to the plain Ctrl keys and
    // change the volume.
    return std::nullopt;
  }
  if (alt && key.scancode == SDL_SCANCODE_PAUSE) return WindowCommand::pause;
  if (!ctrl) return std::nullopt;
  // Must come before the switch, which ignores Shift and would take F5 as a screenshot. Other keys
  // go on to it, so Ctrl+Shift+F7 still lowers the volume.
  if (key.mod & KMOD_SHIFT) {
    if (key.scancode == SDL_SCANCODE_F5) return WindowCommand::video;
    if (key.scancode == SDL_SCANCODE_F6) return WindowCommand::session;
  }
  switch (key.scancode) {
    case SDL_SCANCODE_F5: return WindowCommand::screenshot;
    case SDL_SCANCODE_F6: return WindowCommand::record;
    case SDL_SCANCODE_F7: return WindowCommand::volume_down;
    case SDL_SCANCODE_F8: return WindowCommand::volume_up;
    case SDL_SCANCODE_F9: return WindowCommand::mute;
    case SDL_SCANCODE_F11: return WindowCommand::machine_switch;
    case SDL_SCANCODE_F12: return WindowCommand::child_lock;
    default: return std::nullopt;
  }
}

}  // namespace host
