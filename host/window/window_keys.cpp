#include "host/window/window_keys.h"

#include <cstdint>

#include "host/input/pc_keyboard.h"

namespace host {

// SDL numbers its scancodes as USB usages, which the translation takes.
static_assert(SDL_SCANCODE_A == usb::A && SDL_SCANCODE_RETURN == usb::ENTER && SDL_SCANCODE_TAB == usb::TAB &&
              SDL_SCANCODE_F1 == usb::F1 && SDL_SCANCODE_HOME == usb::HOME && SDL_SCANCODE_UP == usb::UP &&
              SDL_SCANCODE_KP_1 == usb::PAD_1 && SDL_SCANCODE_KP_0 == usb::PAD_0 && SDL_SCANCODE_KP_PERIOD == usb::PAD_PERIOD);

std::optional<platform::KeyPress> pc_key_for(const SDL_Keysym& key) {
  if (key.mod & (KMOD_ALT | KMOD_GUI)) return std::nullopt;
  return pc_key_for_usb(static_cast<std::uint16_t>(key.scancode),
                        HostKeys{(key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0, (key.mod & KMOD_CAPS) != 0,
                                 (key.mod & KMOD_NUM) != 0});
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

}  // namespace host

namespace host {

std::optional<WindowCommand> window_command_for(const SDL_Keysym& key) {
  const bool ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_ALT;
  if (is_fullscreen_toggle(key)) return WindowCommand::fullscreen;
  if (ctrl && alt) {
    if (key.scancode == SDL_SCANCODE_HOME) return WindowCommand::power_cycle;
    if (key.scancode == SDL_SCANCODE_F5) return WindowCommand::video;
    if (key.scancode == SDL_SCANCODE_F6) return WindowCommand::session;
    return std::nullopt;
  }
  if (alt && key.scancode == SDL_SCANCODE_PAUSE) return WindowCommand::pause;
  if (!ctrl) return std::nullopt;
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
    default: return std::nullopt;
  }
}

}  // namespace host
