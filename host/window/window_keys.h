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

// What the window itself does on a key, as PC emulators have it. None of
// these keys is one the program reads, so taking them from the machine takes
// nothing from the program.
enum class WindowCommand {
  fullscreen,     // Alt+Enter
  screenshot,     // Ctrl+F5
  record,         // Ctrl+F6: start or stop recording the sound
  volume_down,    // Ctrl+F7
  volume_up,      // Ctrl+F8
  mute,           // Ctrl+F9
  pause,          // Alt+Pause
  power_cycle,    // Ctrl+Alt+Home: off and on again
  // X servers keep Ctrl+Alt+F1 to F12 for switching consoles (the key never
  // reaches a window, or the console changes under it), so these two are
  // Ctrl+Shift; Ctrl+Alt does the same where the desktop passes it on.
  video,          // Ctrl+Shift+F5: start or stop a video of the screen and the sound
  session,        // Ctrl+Shift+F6: start or stop recording the session as a script
};
std::optional<WindowCommand> window_command_for(const SDL_Keysym& key);

}  // namespace host
