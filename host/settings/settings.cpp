#include "host/settings/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include <toml++/toml.h>

#include "host/files/output_file.h"
#include "host/files/set_aside.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path; relative ones are
// ignored, as the XDG rules say.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// Reads one value if present; a value there but of the wrong kind adds its
// key to `bad` and leaves `out` as it was.
template <typename T>
void read(const toml::table& t, const char* key, T& out, std::vector<std::string>& bad) {
  const toml::node* node = t.get(key);
  if (node == nullptr) return;
  const std::optional<T> value = node->value_exact<T>();
  if (value) out = *value;
  else bad.emplace_back(key);
}

void read_int(const toml::table& t, const char* key, int low, int high, int& out, std::vector<std::string>& bad) {
  std::int64_t v = out;
  const std::size_t before = bad.size();
  read(t, key, v, bad);
  if (bad.size() != before) return;
  if (v < low || v > high) bad.emplace_back(key);
  else out = static_cast<int>(v);
}

// "volume", "scale and volume", "machine, scale and volume".
std::string listed(const std::vector<std::string>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i)
    text += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
  return text;
}

}  // namespace

std::optional<fs::path> settings_path() {
  if (auto config = absolute_from_env("XDG_CONFIG_HOME")) return *config / "bobblekin" / "settings.toml";
  if (auto home = absolute_from_env("HOME")) return *home / ".config" / "bobblekin" / "settings.toml";
  return std::nullopt;
}

std::optional<fs::path> kept_session_path() {
  if (auto state = absolute_from_env("XDG_STATE_HOME")) return *state / "bobblekin" / "session.txt";
  if (auto home = absolute_from_env("HOME")) return *home / ".local" / "state" / "bobblekin" / "session.txt";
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
    if (value.rfind("$HOME", 0) == 0 && home) value = home->string() + value.substr(5);
    if (!value.empty() && value[0] == '/') pictures = value;
  }
  if (!pictures) pictures = home.value_or(fs::temp_directory_path()) / "Pictures";
  return *pictures / "bobblekin";
}

Settings load_settings(const fs::path& path, std::ostream& err) {
  Settings s;
  std::error_code ec;
  if (!fs::exists(path, ec)) return s;
  std::string problem, taken;
  try {
    const toml::table t = toml::parse_file(path.string());
    std::vector<std::string> bad;
    // The machine in any case, as the command line takes it.
    std::string machine = s.pcjr ? "pcjr" : "pc";
    read(t, "machine", machine, bad);
    for (char& c : machine) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (machine == "pc" || machine == "pcjr") s.pcjr = machine == "pcjr";
    else if (bad.empty()) bad.emplace_back("machine");
    read_int(t, "scale", 0, 16, s.scale, bad);
    read(t, "fullscreen", s.fullscreen, bad);
    read(t, "aspect", s.aspect, bad);
    read_int(t, "volume", 0, 100, s.volume, bad);
    read(t, "raw_sound", s.raw_sound, bad);
    read(t, "capture_dir", s.capture_dir, bad);
    read(t, "go_on", s.go_on, bad);
    if (!bad.empty()) {
      problem = listed(bad) + (bad.size() == 1 ? " is" : " are") + " of the wrong kind or out of range";
      taken = "the other settings kept";
    }
  } catch (const toml::parse_error& e) {
    std::ostringstream where;
    where << "line " << e.source().begin.line << ": " << e.description();
    problem = where.str();
    taken = "starting from the defaults";
    s = Settings{};
  }
  if (problem.empty()) return s;

  const std::optional<fs::path> aside = set_aside(path, "damaged");
  err << "bobblekin: the settings file " << path.string() << " is damaged (" << problem << "); " << taken
      << (aside ? ", the damaged file kept as " + aside->string() : "") << ".\n";
  return s;
}

bool save_settings(const fs::path& path, const Settings& s, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  toml::table t{{"machine", s.pcjr ? "pcjr" : "pc"}, {"scale", s.scale},         {"fullscreen", s.fullscreen},
                {"aspect", s.aspect},                {"volume", s.volume},       {"raw_sound", s.raw_sound},
                {"go_on", s.go_on}};
  if (!s.capture_dir.empty()) t.insert("capture_dir", s.capture_dir);
  std::ostringstream text;
  text << "# bobblekin's settings, written when they change in the window.\n" << t << '\n';
  const std::string bytes = text.str();
  // Whole or not at all, under a temporary name of this save's own (two
  // windows may save at once), through a link to its target.
  OutputFile file(path.string());
  std::string why;
  if (file.open(why)) {
    file.write(bytes.data(), bytes.size());
    if (file.commit(why)) return true;
  }
  error = why;
  return false;
}

}  // namespace host
