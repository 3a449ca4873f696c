#include "host/shared/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/shared/pc_keyboard.h"
#include "host/shared/shown_text.h"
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
  if (value > LONGEST_SECONDS) {
    cycles = UINT64_MAX;
    return true;
  }
  if (unit == "s") cycles = platform::cycles_from_seconds(value);
  else if (unit == "ms") cycles = platform::cycles_from_seconds(value / 1000.0);
  else return false;
  return true;
}

}  // namespace

std::variant<Script, ScriptError> parse_script(const std::string& text) {
  Script script;
  // A byte-order mark, as some editors begin UTF-8 files with, is no command.
  const std::string_view BOM = "\xEF\xBB\xBF";
  std::istringstream in(text.compare(0, BOM.size(), BOM) == 0 ? text.substr(BOM.size()) : text);
  std::string raw;
  std::uint64_t script_cycles = 0;
  for (int line = 1; std::getline(in, raw); ++line) {
    const std::string content = trim(raw);
    if (content.empty() || content[0] == '#') continue;
    const auto start = raw.find_first_not_of(" \t");
    const auto word_end = raw.find_first_of(" \t\r", start);
    const std::string word = raw.substr(start, word_end - start);
    // `type` keeps its text as written, spaces included, after one separating blank.
    const std::string rest = word_end == std::string::npos ? "" : raw.substr(word_end + 1);
    // A comment may end any line but a `type` line, whose text may hold #.
    const std::string arg = before_comment(trim(rest));
    auto fail = [&](std::string message) { return ScriptError{line, std::move(message)}; };
    auto add = [&](ScriptAction action) {
      script.commands.emplace_back();
      script.commands.back().line = line;
      script.commands.back().action = std::move(action);
    };

    if (word == "wait") {
      std::uint64_t cycles = 0;
      if (!parse_duration(arg, cycles)) return fail("'wait' needs a duration such as 2s, 150ms or 5000cycles");
      if (cycles > LONGEST_CYCLES) return fail("'wait' is at most " + LONGEST + "; split the wait");
      if (cycles > LONGEST_CYCLES - script_cycles) return fail("a script waits at most " + LONGEST + " in all; shorten it");
      script_cycles += cycles;
      add(WaitCommand{cycles});
    } else if (word == "key") {
      // One key name, a word of its own: `key #` is the # key.
      const auto name_end = arg.find_first_of(" \t");
      const auto key = key_for_name(arg.substr(0, name_end));
      if (!key) return fail("'key' needs one key: " + std::string(KEY_NAMES));
      if (name_end != std::string::npos && trim(arg.substr(name_end))[0] != '#')
        return fail("'key' takes one key; put the next on a line of its own, or use 'type'");
      add(KeysCommand{{*key}});
    } else if (word == "type") {
      std::string typed = rest;
      while (!typed.empty() && (typed.back() == '\r' || typed.back() == '\n')) typed.pop_back();
      if (typed.empty()) return fail("'type' needs the text to type after it");
      KeysCommand keys;
      for (char c : typed) {
        const auto key = key_for_character(c);
        if (!key) {
          // Only printable ASCII has a key; anything else is named by its value, so the message stays readable.
          char shown[8];
          std::snprintf(shown, sizeof shown, "%02Xh", static_cast<unsigned char>(c));
          return fail(std::string("'type' cannot type the byte ") + shown + "; use printable ASCII");
        }
        keys.keys.push_back(*key);
      }
      add(std::move(keys));
    } else if (word == "screenshot" || word == "dump-video") {
      if (arg.empty()) return fail("'" + word + "' needs the file to write");
      if (word == "screenshot") add(ScreenshotCommand{arg});
      else add(DumpVideoCommand{arg});
    } else {
      return fail("unknown command '" + shown_text(word) + "'; use wait, key, type, screenshot or dump-video");
    }
  }
  return script;
}

}  // namespace host
