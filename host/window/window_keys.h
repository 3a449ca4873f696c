#pragma once
#include <cstdint>
#include <optional>

#include <SDL.h>

#include "host/input/pc_keyboard.h"
#include "platform/keyboard.h"

namespace host {

// What a PC keyboard and its BIOS would deliver for the keys the window
// takes, as the child's keyboard is labelled (see pc_key_as_labelled). SDL
// tells of a key that types a character twice: the key going down, by its
// place, and then the text the desktop's layout made of it, which has
// already seen Shift, Caps Lock and the dead keys. Such a key is held here
// until its text comes; a key whose text never comes (a dead key) is
// forgotten at the next key. Keys without a character, and keys with Ctrl,
// go on at once by their place. Alt and the system key belong to the front
// end and the desktop: keys with them give nothing.
class TypedKeys {
 public:
  // A key going down: what the machine is handed now, if anything.
  std::optional<platform::KeyPress> key_down(const SDL_Keysym& key);
  // Text the layout typed (UTF-8): the key held for it, as the text names it.
  std::optional<platform::KeyPress> text(const char* utf8);
  // The key held for its text is given up (the key list took it).
  void forget() { waiting_.reset(); }

 private:
  struct Waiting {
    std::uint16_t usage;
    HostKeys keys;
  };
  std::optional<Waiting> waiting_;
};

// Shift, Ctrl, Alt, the system key and the locks, pressed alone.
bool is_modifier(const SDL_Keysym& key);

// Alt+Enter: full screen on and off.
bool is_fullscreen_toggle(const SDL_Keysym& key);

// What the window itself does on a key, as PC emulators have it. None of
// these keys is one the program reads, so taking them from the machine takes
// nothing from the program.
enum class WindowCommand {
  fullscreen,     // Alt+Enter
  key_list,       // Ctrl+F1: the window's keys over the picture
  screenshot,     // Ctrl+F5
  record,         // Ctrl+F6: start or stop recording the sound
  volume_down,    // Ctrl+F7
  volume_up,      // Ctrl+F8
  mute,           // Ctrl+F9
  pause,          // Alt+Pause
  power_cycle,    // Ctrl+Alt+Home: off and on again
  machine_switch, // Ctrl+F11: the other machine, afresh (asked first once past the title)
  // X servers keep Ctrl+Alt+F1 to F12 for switching consoles (the key never
  // reaches a window, or the console changes under it), so these two are
  // Ctrl+Shift; Ctrl+Alt does the same where the desktop passes it on.
  video,          // Ctrl+Shift+F5: start or stop a video of the screen and the sound
  session,        // Ctrl+Shift+F6: start or stop recording the session as a script
  child_lock,     // Ctrl+F12: the child lock on (see ChildLock); a held Ctrl+Alt+Q lets it go
};
std::optional<WindowCommand> window_command_for(const SDL_Keysym& key);

}  // namespace host
