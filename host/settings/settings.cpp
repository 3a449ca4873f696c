#include "host/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The settings a table holds, those of the wrong kind or out of range
// named in `bad` and left at their defaults.
Settings read_settings(const toml::table& t, std::vector<std::string>& bad) {
  Settings s;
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
  read(t, "child_lock", s.child_lock, bad);
  return s;
}

// Each key the file may hold, in the order a new file lists them: whether
// two settings agree on it, and its value.
struct Key {
  const char* name;
  bool (*same)(const Settings&, const Settings&);
  void (*put)(toml::table&, const Settings&);
};
const Key KEYS[] = {
    {"machine", [](const Settings& a, const Settings& b) { return a.pcjr == b.pcjr; },
     [](toml::table& t, const Settings& s) { t.insert("machine", s.pcjr ? "pcjr" : "pc"); }},
    {"scale", [](const Settings& a, const Settings& b) { return a.scale == b.scale; },
     [](toml::table& t, const Settings& s) { t.insert("scale", s.scale); }},
    {"fullscreen", [](const Settings& a, const Settings& b) { return a.fullscreen == b.fullscreen; },
     [](toml::table& t, const Settings& s) { t.insert("fullscreen", s.fullscreen); }},
    {"aspect", [](const Settings& a, const Settings& b) { return a.aspect == b.aspect; },
     [](toml::table& t, const Settings& s) { t.insert("aspect", s.aspect); }},
    {"volume", [](const Settings& a, const Settings& b) { return a.volume == b.volume; },
     [](toml::table& t, const Settings& s) { t.insert("volume", s.volume); }},
    {"raw_sound", [](const Settings& a, const Settings& b) { return a.raw_sound == b.raw_sound; },
     [](toml::table& t, const Settings& s) { t.insert("raw_sound", s.raw_sound); }},
    {"go_on", [](const Settings& a, const Settings& b) { return a.go_on == b.go_on; },
     [](toml::table& t, const Settings& s) { t.insert("go_on", s.go_on); }},
    {"capture_dir", [](const Settings& a, const Settings& b) { return a.capture_dir == b.capture_dir; },
     [](toml::table& t, const Settings& s) {
       if (!s.capture_dir.empty()) t.insert("capture_dir", s.capture_dir);
     }},
    // Written by hand, never by the window: a new file leaves it out.
    {"child_lock", [](const Settings& a, const Settings& b) { return a.child_lock == b.child_lock; },
     [](toml::table& t, const Settings& s) {
       if (s.child_lock) t.insert("child_lock", true);
     }},
};

bool known(std::string_view key) {
  for (const Key& k : KEYS)
    if (key == k.name) return true;
  return false;
}

// "key = value" for one key, as TOML writes it; empty for a value left out.
std::string line_of(const Key& key, const Settings& s) {
  toml::table t;
  key.put(t, s);
  if (t.empty()) return "";
  std::ostringstream text;
  text << t;
  return text.str();
}

// "volume", "scale and volume", "machine, scale and volume".
std::string listed(const std::vector<std::string>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i)
    text += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
  return text;
}

// The file as it is, read without waiting: none but a regular file (or a
// link to one) is read, since a FIFO or a device would hold the window up,
// or give what is not the user's settings. False, with the reason, when
// there is a file that cannot be read; `text` empty when there is none.
bool read_text(const fs::path& path, std::string& text, std::string& problem) {
  text.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    problem = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) problem = "it is a folder";
  else if (!S_ISREG(st.st_mode)) problem = "it is not a file but a FIFO or a device";
  if (!problem.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  // Opened, it is checked again: what is open now is what is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = "it is not a file";
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      if (got < 0) problem = std::strerror(errno);
      break;
    }
  }
  ::close(fd);
  return problem.empty();
}

// Where a source position falls in `text`: lines counted from 1, columns
// from 1 in characters (UTF-8 sequences), as the parser counts them.
std::size_t offset_of(const std::string& text, const toml::source_position& at) {
  std::size_t i = 0;
  for (toml::source_index line = 1; line < at.line && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  for (toml::source_index column = 1; column < at.column && i < text.size();) {
    ++i;
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return i;
}

// A new file: every setting, after a line saying what the file is.
std::string fresh_text(const Settings& s) {
  std::string text = "# bobblekin's settings, written when they change in the window.\n";
  for (const Key& key : KEYS)
    if (const std::string line = line_of(key, s); !line.empty()) text += line + "\n";
  return text;
}

// The file as the user wrote it, with only the values that differ from `s`
// changed in place, and the keys it lacks (where `s` is not the default)
// added after its last top-level value, before any table; every other byte
// stays. Empty where the text cannot be read as TOML.
std::string edited_text(const std::string& text, const Settings& s) {
  toml::table t;
  try {
    t = toml::parse(text);
  } catch (const toml::parse_error&) {
    return "";
  }
  std::vector<std::string> bad;
  const Settings held = read_settings(t, bad);
  // Every change as (from, to, new text), made from the end back so that
  // the offsets before it still hold.
  struct Change {
    std::size_t from, to;
    std::string with;
  };
  std::vector<Change> changes;
  std::string added;
  // Where new keys go: after the line of the last top-level value, or else
  // at the start of the line of the first table, or else at the end.
  std::optional<std::size_t> after_values;
  std::size_t first_table = text.size();
  for (const auto& [name, node] : t) {
    const bool table = (node.is_table() && !node.as_table()->is_inline()) || node.is_array_of_tables();
    if (table) {
      const std::size_t line_before = text.rfind('\n', offset_of(text, node.source().begin));
      first_table = std::min(first_table, line_before == std::string::npos ? 0 : line_before + 1);
      continue;
    }
    const std::size_t line_end = text.find('\n', offset_of(text, node.source().end));
    after_values = std::max(after_values.value_or(0), line_end == std::string::npos ? text.size() : line_end + 1);
  }
  const Settings defaults;
  for (const Key& key : KEYS) {
    const std::string line = line_of(key, s);
    const toml::node* node = t.get(key.name);
    const bool wrong = std::find(bad.begin(), bad.end(), key.name) != bad.end();
    if (node && !wrong && key.same(held, s)) continue;
    if (!node) {
      if (!key.same(defaults, s) && !line.empty()) added += line + "\n";
      continue;
    }
    if (line.empty()) continue;  // a value left out (no capture folder): the file's stays
    const std::size_t value = line.find(" = ") + 3;
    changes.push_back({offset_of(text, node->source().begin), offset_of(text, node->source().end), line.substr(value)});
  }
  std::string out = text;
  // The additions go in first, after every change's place, so that the
  // changes' offsets still hold; then the changes from the last back.
  const std::size_t at = after_values.value_or(first_table);
  if (at == text.size() && !text.empty() && text.back() != '\n' && !added.empty()) added.insert(0, "\n");
  out.insert(at, added);
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.from > b.from; });
  for (const Change& c : changes) out.replace(c.from, c.to - c.from, c.with);
  return out;
}

// The home folder: HOME, else the password database's, as desktop programs take it.
std::optional<fs::path> home_folder() {
  if (auto home = absolute_from_env("HOME")) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return fs::path(entry->pw_dir);
  return std::nullopt;
}

// What a save writes over `old` (empty for no file): the user's own lines
// with `s` in them; a text that is not TOML any more, or that would not
// read back as these settings once edited, is written anew.
std::string saved_text(const std::string& old, const Settings& s) {
  std::string bytes = old.empty() ? "" : edited_text(old, s);
  if (!bytes.empty()) {
    std::vector<std::string> bad;
    try {
      if (!(read_settings(toml::parse(bytes), bad) == s) || !bad.empty()) bytes.clear();
    } catch (const toml::parse_error&) {
      bytes.clear();
    }
  }
  return bytes.empty() ? fresh_text(s) : bytes;
}

// Whole or not at all, under a temporary name of this save's own (two
// windows may save at once), through a link to its target, making the
// folder if need be.
bool write_text(const fs::path& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder " + path.parent_path().string() + " (" + ec.message() + "); check its permissions";
    return false;
  }
  OutputFile file(path.string());
  if (!file.open(error)) return false;
  file.write(bytes.data(), bytes.size());
  return file.commit(error);
}

}  // namespace

std::optional<fs::path> settings_path() {
  if (auto config = absolute_from_env("XDG_CONFIG_HOME")) return *config / "bobblekin" / "settings.toml";
  if (auto home = home_folder()) return *home / ".config" / "bobblekin" / "settings.toml";
  return std::nullopt;
}

std::optional<fs::path> kept_session_path() {
  if (auto state = absolute_from_env("XDG_STATE_HOME")) return *state / "bobblekin" / "session.txt";
  if (auto home = home_folder()) return *home / ".local" / "state" / "bobblekin" / "session.txt";
  return std::nullopt;
}

fs::path default_capture_dir() {
  const std::optional<fs::path> home = home_folder();
  const std::optional<fs::path> config = absolute_from_env("XDG_CONFIG_HOME");
  if (!home && !config) return {};
  std::optional<fs::path> pictures;
  const fs::path dirs = config.value_or(home.value_or("/") / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    // XDG_PICTURES_DIR="$HOME/Pictures", as the desktop's own tool writes it.
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0 && home) value = home->string() + value.substr(5);
    if (!value.empty() && value[0] == '/') pictures = value;
  }
  if (!pictures && !home) return {};
  if (!pictures) pictures = *home / "Pictures";
  return *pictures / "bobblekin";
}

Settings load_settings(const fs::path& path, std::ostream& err, bool* may_save, fs::path* moved_to) {
  if (may_save) *may_save = true;
  std::string text, problem;
  if (!read_text(path, text, problem)) {
    // Left where it is, and never saved over: the user's, whatever it holds.
    if (may_save) *may_save = false;
    err << "bobblekin: the settings file " << path.string() << " cannot be read (" << problem
        << "); starting from the defaults, and nothing is saved over it.\n";
    return Settings{};
  }
  if (text.empty()) return Settings{};
  Settings s;
  std::string taken;
  bool good_kept = false;
  std::vector<std::string> unknown;
  try {
    const toml::table t = toml::parse(text, path.string());
    std::vector<std::string> bad;
    s = read_settings(t, bad);
    // In the order the file has them.
    std::vector<std::pair<toml::source_position, std::string>> found;
    for (const auto& [key, node] : t)
      if (!known(key.str())) found.emplace_back(key.source().begin, key.str());
    std::sort(found.begin(), found.end());
    for (const auto& [at, key] : found) unknown.push_back(key);
    if (!bad.empty()) {
      problem = listed(bad) + (bad.size() == 1 ? " is" : " are") + " of the wrong kind or out of range";
      taken = "the other settings kept";
      good_kept = true;
    }
  } catch (const toml::parse_error& e) {
    std::ostringstream where;
    where << "line " << e.source().begin.line << ": " << e.description();
    problem = where.str();
    taken = "starting from the defaults";
    s = Settings{};
  }
  if (!unknown.empty())
    err << "bobblekin: the settings file " << path.string() << " holds " << listed(unknown)
        << ", which this version does not know; " << (unknown.size() == 1 ? "it is" : "they are")
        << " left as written.\n";
  if (problem.empty()) return s;

  const std::optional<fs::path> aside = set_aside(path, "damaged");
  if (aside && moved_to) *moved_to = *aside;
  // The good values written back at once, so that the next start has them too.
  std::string written;
  if (aside && good_kept) {
    // As the user wrote it, but for the values named.
    std::string why;
    written = write_text(path, saved_text(text, s), why) ? ", and written back" : ", though not written back (" + why + ")";
  }
  err << "bobblekin: the settings file " << path.string() << " is damaged (" << problem << "); " << taken << written
      << (aside ? ", the damaged file kept as " + aside->string() : "") << ".\n";
  return s;
}

bool save_settings(const fs::path& path, const Settings& s, std::string& error) {
  std::string old, problem;
  if (!read_text(path, old, problem)) {
    error = "the settings file " + path.string() + " cannot be read (" + problem + "), so it is not written over";
    return false;
  }
  const std::string bytes = saved_text(old, s);
  return bytes == old || write_text(path, bytes, error);
}

}  // namespace host
