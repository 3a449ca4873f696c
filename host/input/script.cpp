#include "host/input/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "host/files/shown_text.h"
#include "host/input/pc_keyboard.h"
#include "platform/clock.h"

namespace host {

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

constexpr const char* KEY_NAMES =
    "a single character, enter, esc, space, backspace, tab, f1..f10, up, down, left, right, ctrl+LETTER or ctrl+[";

// The longest wait, and the longest a whole script may run: 10,000,000
// seconds, some four months of the machine's time.
constexpr double LONGEST_SECONDS = 1e7;
constexpr std::uint64_t LONGEST_CYCLES = platform::cycles_from_seconds(LONGEST_SECONDS);
const std::string LONGEST = "10000000s (" + std::to_string(LONGEST_CYCLES) + "cycles)";

// The text before a comment: a # after a blank starts one.
std::string before_comment(const std::string& text) {
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) return trim(text.substr(0, i));
  return text;
}

// "2s", "150 ms", "0.5s", "44100cycles": a number and its unit. Any number
// of cycles is read, to be held against the longest wait.
bool parse_duration(const std::string& arg, std::uint64_t& cycles) {
  std::size_t split = 0;
  while (split < arg.size() && (std::isdigit(static_cast<unsigned char>(arg[split])) || arg[split] == '.')) ++split;
  if (split == 0) return false;
  const std::string number = arg.substr(0, split);
  const std::string unit = trim(arg.substr(split));
  if (unit == "cycles") {
    if (number.find('.') != std::string::npos) return false;
    const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), cycles);
    if (ec == std::errc::result_out_of_range) cycles = UINT64_MAX;
    return (ec == std::errc{} || ec == std::errc::result_out_of_range) && p == number.data() + number.size();
  }
  double value = 0;
  std::istringstream in(number);
  in >> value;
  if (!in || !in.eof() || !std::isfinite(value)) return false;
  double seconds = 0;
  if (unit == "s") seconds = value;
  else if (unit == "ms") seconds = value / 1000.0;
  else return false;
  // The longest wait holds for the time, in whatever unit it is written.
  cycles = seconds > LONGEST_SECONDS ? UINT64_MAX : platform::cycles_from_seconds(seconds);
  return true;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// `press 1c0d`: the scan code and the character, two hex digits each.
std::optional<platform::KeyPress> parse_press(const std::string& word) {
  if (word.size() != 4) return std::nullopt;
  unsigned value = 0;
  const auto [p, ec] = std::from_chars(word.data(), word.data() + 4, value, 16);
  if (ec != std::errc{} || p != word.data() + 4) return std::nullopt;
  return platform::KeyPress{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace

namespace {

// The next line of `in` into `raw`, without its newline, reading no more
// than a line may hold: false at the end, or for a line too long, which
// `too_long` then says. `room` is the caller's, LONGEST_LINE + 2 bytes: one
// more than a line may hold, and the terminating zero.
bool next_line(std::istream& in, std::vector<char>& room, std::string& raw, bool& too_long) {
  too_long = false;
  in.getline(room.data(), static_cast<std::streamsize>(room.size()));
  const auto taken = static_cast<std::size_t>(in.gcount());
  if (in.fail() && !in.eof()) {
    too_long = true;  // the room filled before a newline came
    return false;
  }
  // The newline, when one ended the line, is counted but not kept.
  const std::size_t length = in.eof() ? taken : taken - 1;
  if (in.eof() && length == 0) return false;
  if (length > LONGEST_LINE) {
    too_long = true;  // the last line, without a newline, one byte too long
    return false;
  }
  raw.assign(room.data(), length);
  in.clear(in.rdstate() & ~std::ios::failbit);
  return true;
}

}  // namespace

std::variant<Script, ScriptError> parse_script(const std::string& text) {
  std::istringstream in(text);
  return parse_script(in);
}

namespace {

// The first line may name the machine the script was written for:
// `# bobblekin --machine pcjr --timer-phase 4321`.
const std::string OPTIONS_LINE = "# bobblekin";
bool is_options_line(const std::string& content) {
  return content.rfind(OPTIONS_LINE, 0) == 0 &&
         (content.size() == OPTIONS_LINE.size() || content[OPTIONS_LINE.size()] == ' ' ||
          content[OPTIONS_LINE.size()] == '\t');
}

// Each command's reading of what follows its word, into `action`: "" or
// the fault. `script_cycles` is what the script waits before this line.
std::string parse_wait(const std::string& arg, std::uint64_t script_cycles, ScriptAction& action) {
  std::uint64_t cycles = 0;
  if (!parse_duration(arg, cycles)) return "'wait' needs a duration such as 2s, 150ms or 5000cycles";
  if (cycles > LONGEST_CYCLES)
    return "'wait' is at most " + LONGEST + ", and so is the whole script's waiting in all; shorten it";
  if (cycles > LONGEST_CYCLES - script_cycles) return "a script waits at most " + LONGEST + " in all; shorten it";
  action = WaitCommand{cycles};
  return "";
}

// The last `count` keys of the script's list, just added, as a command.
KeysCommand new_keys(const Script& script, std::size_t count) {
  return KeysCommand{static_cast<std::uint32_t>(script.keys.size() - count), static_cast<std::uint32_t>(count)};
}

// The keys of `key`, `type` and `press` go into the script's list of keys.
std::string parse_key(const std::string& arg, Script& script, ScriptAction& action) {
  // One key name, a word of its own: `key #` is the # key.
  const auto name_end = arg.find_first_of(" \t");
  const auto key = key_for_name(arg.substr(0, name_end));
  if (!key) return "'key' needs one key: " + std::string(KEY_NAMES);
  if (name_end != std::string::npos && trim(arg.substr(name_end))[0] != '#')
    return "'key' takes one key; put the next on a line of its own, or use 'type'";
  script.keys.push_back(*key);
  action = new_keys(script, 1);
  return "";
}

// `type` keeps its text as written, spaces and # included.
std::string parse_type(std::string typed, Script& script, ScriptAction& action) {
  while (!typed.empty() && (typed.back() == '\r' || typed.back() == '\n')) typed.pop_back();
  if (typed.empty()) return "'type' needs the text to type after it";
  for (char c : typed) {
    const auto key = key_for_character(c);
    if (!key) {
      // Only printable ASCII has a key; anything else is named by its value, so the message stays readable.
      char shown[8];
      std::snprintf(shown, sizeof shown, "%02Xh", static_cast<unsigned char>(c));
      return std::string("'type' cannot type the byte ") + shown + "; use printable ASCII";
    }
    script.keys.push_back(*key);
  }
  action = new_keys(script, typed.size());
  return "";
}

// Any key as the keyboard and the BIOS deliver it, as a recording names it.
std::string parse_presses(const std::string& arg, Script& script, ScriptAction& action) {
  const std::size_t before = script.keys.size();
  for (const std::string& w : words_of(arg)) {
    const auto key = parse_press(w);
    if (!key) return "'press' needs keys as four hex digits each, the scan code then the character: "
                     "press 1c0d is Enter, not '" + shown_text(w) + "'";
    script.keys.push_back(*key);
  }
  if (script.keys.size() == before)
    return "'press' needs a key as four hex digits, the scan code then the character, such as 1c0d for Enter";
  action = new_keys(script, script.keys.size() - before);
  return "";
}

// A picture's file: a name in double quotes is what is between them, blanks
// and # included. The name goes into the script's list of names.
std::string parse_picture(const std::string& word, const std::string& arg, const std::string& rest, Script& script,
                          ScriptAction& action) {
  std::string name = arg;
  if (const std::string quoted = trim(rest); !quoted.empty() && quoted[0] == '"') {
    const auto close = quoted.find('"', 1);
    if (close == std::string::npos) return "the name's closing \" is missing";
    const std::string after = trim(quoted.substr(close + 1));
    if (!after.empty() && after[0] != '#') return "only a comment may follow the name in quotes";
    name = quoted.substr(1, close - 1);
  }
  if (name.empty()) return "'" + word + "' needs the file to write";
  const auto index = static_cast<std::uint32_t>(script.names.size());
  script.names.push_back(name);
  if (word == "screenshot") action = ScreenshotCommand{index};
  else action = DumpVideoCommand{index};
  return "";
}

// One command line: its word, what follows it with comments cut (`arg`),
// and what follows it as written (`rest`).
std::string parse_command(const std::string& word, const std::string& arg, const std::string& rest,
                          std::uint64_t script_cycles, Script& script, ScriptAction& action) {
  if (word == "wait") return parse_wait(arg, script_cycles, action);
  if (word == "key") return parse_key(arg, script, action);
  if (word == "type") return parse_type(rest, script, action);
  if (word == "press") return parse_presses(arg, script, action);
  if (word == "screenshot" || word == "dump-video") return parse_picture(word, arg, rest, script, action);
  return "unknown command '" + shown_text(word) + "'; use wait, key, type, press, screenshot or dump-video";
}

// Keys with no wait between are pressed together however they are written:
// one command holds them, so a long run of typing costs its keys and not a
// command for every line (the keys of both are the last in the script's
// list, in turn). So are waits with nothing between them one wait, however
// many.
void add(Script& script, int line, ScriptAction action) {
  auto* keys = std::get_if<KeysCommand>(&action);
  auto* last = script.commands.empty() ? nullptr : std::get_if<KeysCommand>(&script.commands.back().action);
  if (keys && last) {
    last->count += keys->count;
    return;
  }
  auto* wait = std::get_if<WaitCommand>(&action);
  auto* last_wait = script.commands.empty() ? nullptr : std::get_if<WaitCommand>(&script.commands.back().action);
  if (wait && last_wait) {
    last_wait->cycles += wait->cycles;
    return;
  }
  script.commands.emplace_back();
  script.commands.back().line = line;
  script.commands.back().action = std::move(action);
}

}  // namespace

std::variant<Script, ScriptError> parse_script(std::istream& in) {
  Script script;
  std::string raw;
  std::uint64_t script_cycles = 0, script_bytes = 0;
  bool too_long = false;
  std::vector<char> room(LONGEST_LINE + 2);
  for (int line = 1;; ++line) {
    if (!next_line(in, room, raw, too_long)) {
      if (too_long) return ScriptError{line, "the line is longer than " + std::to_string(LONGEST_LINE / 1024) +
                                                 " KiB; is this file a script?"};
      break;
    }
    script_bytes += raw.size() + 1;
    if (script_bytes > LARGEST_SCRIPT)
      return ScriptError{line, "the script is larger than " + std::to_string(LARGEST_SCRIPT >> 20) +
                                   " MiB; split it into shorter runs"};
    // A byte-order mark, as some editors begin UTF-8 files with, is no command.
    if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    const std::string content = trim(raw);
    if (line == 1 && is_options_line(content)) {
      // Read as the command line is.
      const std::string fault = parse_machine_words(words_of(content.substr(OPTIONS_LINE.size())), script.machine);
      if (!fault.empty()) return ScriptError{line, fault};
      continue;
    }
    if (content.empty() || content[0] == '#') continue;
    const auto start = raw.find_first_not_of(" \t");
    const auto word_end = raw.find_first_of(" \t\r", start);
    const std::string word = raw.substr(start, word_end - start);
    // `type` keeps its text as written, spaces included, after one separating blank.
    const std::string rest = word_end == std::string::npos ? "" : raw.substr(word_end + 1);
    // A comment may end any line but a `type` line, whose text may hold #.
    const std::string arg = before_comment(trim(rest));
    ScriptAction action;
    const std::string fault = parse_command(word, arg, rest, script_cycles, script, action);
    if (!fault.empty()) return ScriptError{line, fault};
    if (const auto* wait = std::get_if<WaitCommand>(&action)) script_cycles += wait->cycles;
    add(script, line, std::move(action));
  }
  return script;
}

}  // namespace host
