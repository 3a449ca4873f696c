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

  bool operator==(const Settings&) const = default;
};

// $XDG_CONFIG_HOME/bobblekin/settings.toml, or ~/.config/bobblekin/settings.toml;
// none when neither a configuration folder nor a home is known.
std::optional<std::filesystem::path> settings_path();

// The user's pictures folder (XDG_PICTURES_DIR of ~/.config/user-dirs.dirs,
// else ~/Pictures) with a bobblekin folder in it.
std::filesystem::path default_capture_dir();

// Reads the settings. A missing file gives the defaults. A damaged one (not
// TOML, or a value of the wrong kind or out of range) gets one line on `err`
// naming it, is moved aside to a name beside it so that nothing is lost, and
// gives the defaults.
Settings load_settings(const std::filesystem::path& path, std::ostream& err);

// Writes the settings whole, through a temporary file renamed over the old
// one, making the folder if need be.
bool save_settings(const std::filesystem::path& path, const Settings& settings, std::string& error);

}  // namespace host
