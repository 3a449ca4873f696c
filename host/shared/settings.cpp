/*
 * Finds, loads and saves the window's settings, and works out where captures go by default.
 * Loading is all or nothing: keys are checked one after another, and one bad value discards those
 * already read. A key that is absent keeps its default, so a file may hold just some of them.
 * Saving builds a complete new file before the old one is touched.
 */
#include "host/shared/settings.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include <toml++/toml.h>

namespace host {

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path; relative ones are
// ignored, as the XDG rules say.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable is refused too: its first character is the terminating null, not a slash.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The damaged file's new name: beside it, with the time it was found.
fs::path aside_name(const fs::path& path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  fs::path aside = path;
  aside += ".damaged-" + std::to_string(seconds);
  // Two damaged files in the same second would share a name, and renaming onto the first would
  // replace it: the second gets "-1" added, the next "-2".
  for (int n = 1; fs::exists(aside); ++n) {
    aside = path;
    aside += ".damaged-" + std::to_string(seconds) + "-" + std::to_string(n);
  }
  return aside;
}

// Reads one value if present; false if it is there but of the wrong kind or
// out of range.
template <typename T>
bool read(const toml::table& t, const char* key, T& out) {
  const toml::node* node = t.get(key);
  if (node == nullptr) return true;
  // No conversion is made: a number where a boolean belongs gives no value, and `out` stays as it
  // was.
  const std::optional<T> value = node->value_exact<T>();
  if (!value) return false;
  out = *value;
  return true;
}

bool read_int(const toml::table& t, const char* key, int low, int high, int& out) {
  // Starts from the current value, so that an absent key passes the range check with its default.
  // The 64-bit copy is checked before it is narrowed: 4294967297 is refused, not cut down to 1.
  std::int64_t v = out;
  if (!read(t, key, v) || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::optional<fs::path> settings_path() {
  if (auto config = absolute_from_env("XDG_CONFIG_HOME")) return *config / "bobblekin" / "settings.toml";
  if (auto home = absolute_from_env("HOME")) return *home / ".config" / "bobblekin" / "settings.toml";
  return std::nullopt;
}

fs::path default_capture_dir() {
  const std::optional<fs::path> home = absolute_from_env("HOME");
  std::optional<fs::path> pictures;
  const fs::path dirs = (absolute_from_env("XDG_CONFIG_HOME").value_or(home.value_or("/") / ".config")) / "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    // XDG_PICTURES_DIR="$HOME/Pictures", as the desktop's own tool writes it.
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // "$HOME" is five characters, so "$HOME/Pictures" with a home of /home/ann becomes
    // /home/ann/Pictures. With no home known the value keeps its "$" and fails the next test. Of
    // several good lines the last counts.
    if (value.rfind("$HOME", 0) == 0 && home) value = home->string() + value.substr(5);
    if (!value.empty() && value[0] == '/') pictures = value;
  }
  if (!pictures) pictures = home.value_or(fs::temp_directory_path()) / "Pictures";
  return *pictures / "bobblekin";
}

Settings load_settings(const fs::path& path, std::ostream& err) {
  Settings s;
  std::error_code ec;
  // With `ec` given this does not throw: a path that cannot be examined counts as missing.
  if (!fs::exists(path, ec)) return s;
  std::string problem;
  try {
    const toml::table t = toml::parse_file(path.string());
    std::string machine = s.pcjr ? "pcjr" : "pc";
    bool ok = read(t, "machine", machine) && (machine == "pc" || machine == "pcjr");
    s.pcjr = machine == "pcjr";
    // The chain stops at the first bad value, leaving `s` half filled; that is why the damaged
    // case returns a fresh Settings.
    ok = ok && read_int(t, "scale", 0, 16, s.scale) && read(t, "fullscreen", s.fullscreen) && read(t, "aspect", s.aspect) &&
         read_int(t, "volume", 0, 100, s.volume) && read(t, "raw_sound", s.raw_sound) &&
         read(t, "capture_dir", s.capture_dir);
    if (!ok) problem = "a value is of the wrong kind or out of range";
  } catch (const toml::parse_error& e) {
    std::ostringstream where;
    where << "line " << e.source().begin.line << ": " << e.description();
    problem = where.str();
  }
  if (problem.empty()) return s;

  const fs::path aside = aside_name(path);
  // A failed rename is no fatal matter: `ec` then only drops the new name from the message.
  fs::rename(path, aside, ec);
  err << "bobblekin: the settings file " << path.string() << " is damaged (" << problem << "); starting from the defaults"
      << (ec ? "" : ", the damaged file kept as " + aside.string()) << ".\n";
  return Settings{};
}

bool save_settings(const fs::path& path, const Settings& s, std::string& error) {
  std::error_code ec;
  // A failure here is not tested, as it shows when the temporary file cannot be opened.
  fs::create_directories(path.parent_path(), ec);
  toml::table t{{"machine", s.pcjr ? "pcjr" : "pc"}, {"scale", s.scale},         {"fullscreen", s.fullscreen},
                {"aspect", s.aspect},                {"volume", s.volume},       {"raw_sound", s.raw_sound}};
  // Left out when empty, which loads back as empty.
  if (!s.capture_dir.empty()) t.insert("capture_dir", s.capture_dir);
  // In the same folder, so that the rename stays within one file system.
  fs::path temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "# bobblekin's settings, written when they change in the window.\n" << t << '\n';
    // Pushes out buffered text first, so that a full disk shows in the test below.
    out.flush();
    if (!out) {
      error = "cannot write the settings file " + temporary.string();
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    error = "cannot write the settings file " + path.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace host
