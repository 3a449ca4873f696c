#pragma once
// The window's settings that stay between runs, in a small TOML file in the
// user's configuration folder.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace host {

struct Settings {
  bool pcjr = false;          // the machine: the PC or the PCjr
  int scale = 0;              // whole-pixel scale of the window; 0 fits the desktop
  bool fullscreen = false;
  bool aspect = true;         // the monitor's 4:3 picture
  int volume = 100;           // percent, 0 to 100
  bool raw_sound = false;     // without the small speakers' filter
  std::string capture_dir;    // where screenshots and recordings go; empty: the default
  bool go_on = false;         // go on from the kept session at start
  bool child_lock = false;    // the window starts with its child lock on

  bool operator==(const Settings&) const = default;
};

// $XDG_CONFIG_HOME/bobblekin/settings.toml, or ~/.config/bobblekin/settings.toml;
// none when neither a configuration folder nor a home is known. The home is
// HOME, else the password database's.
std::optional<std::filesystem::path> settings_path();

// Where the window keeps the session being played, to go on from it:
// $XDG_STATE_HOME/bobblekin/session.txt, or ~/.local/state/bobblekin/session.txt;
// none when neither a state folder nor a home is known.
std::optional<std::filesystem::path> kept_session_path();

// The user's pictures folder (XDG_PICTURES_DIR of ~/.config/user-dirs.dirs,
// else ~/Pictures) with a bobblekin folder in it; empty when no home is known.
std::filesystem::path default_capture_dir();

// Reads the settings. A missing file gives the defaults. A damaged one gets
// one line on `err` naming it and what is wrong, and is moved aside to a
// name beside it with the date, so that nothing is lost: a file that is not
// TOML gives the defaults, values of the wrong kind or out of range are
// named and left at their defaults, the good ones beside them kept and
// written back at once. Keys it does not know are named in one line and
// left as they are. A file that cannot be read (its permissions, a folder,
// a FIFO or a device, which is never waited on) is named with the reason
// and left where it is; `may_save`, where given, is then false: nothing is
// to be saved over it.
// The name it was moved to goes into `moved_to` too, when given.
Settings load_settings(const std::filesystem::path& path, std::ostream& err, bool* may_save = nullptr,
                       std::filesystem::path* moved_to = nullptr);

// Saves the settings, making the folder if need be. The file keeps what the
// user wrote: only the lines of values that change are changed, keys it
// lacks are added after its last value, and comments, unknown keys and
// tables stay byte for byte; a new file lists them all. Written as an
// OutputFile, so a reader finds the old file or the new one, never a part,
// and a link is written through to its target. A file that is there but
// cannot be read is not written over.
bool save_settings(const std::filesystem::path& path, const Settings& settings, std::string& error);

}  // namespace host
