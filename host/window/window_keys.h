#pragma once
#include <optional>

#include <SDL.h>

#include "platform/keyboard.h"

namespace host {

// What a PC keyboard and its BIOS would deliver for this key going down:
// the key is taken by its physical place (a US layout, whatever the desktop's
// layout), Shift, Ctrl, Caps Lock and Num Lock by SDL's state. None for keys a
// PC keyboard lacks and for combinations with Alt or the system key, which
// belong to the front end and the desktop.
std::optional<platform::KeyPress> pc_key_for(const SDL_Keysym& key);

// Alt+Enter: full screen on and off.
bool is_fullscreen_toggle(const SDL_Keysym& key);

}  // namespace host
