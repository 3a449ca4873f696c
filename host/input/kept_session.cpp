/*
 * Turns a played session into script text and back, and reduces the display's memory to a number
 * that a key's line can carry. KeptSessionLines writes the text in pieces: the header first, then
 * keys and waits, which share written_to_ so that each wait is the distance from the cycle written
 * last. read_kept_session adds those waits up again into absolute cycles, and stops with a message
 * at the first line it cannot accept. kept_session_to_send puts a session that was read through
 * the same writer once more.
 */
#include "host/input/kept_session.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "host/input/options_line.h"

namespace host {

namespace {

// Has to match the start of what script_options_line writes, or every kept session is refused at
// its first line.
constexpr std::string_view OPTIONS_LINE = "# bobblekin ";
// Written by header() and compared whole by the reader, so rewording it makes sessions kept before
// unreadable.
constexpr std::string_view WHAT_IT_IS =
    "# A kept session, to go on from: replay it with bobblekin --headless --script THIS_FILE";
constexpr std::string_view WAIT = "wait ";
constexpr std::string_view CYCLES = "cycles";
constexpr std::string_view PRESS = "press ";
constexpr std::string_view SCREEN = "  # screen ";

// A whole number of exactly the digits given, in `base`.
template <typename T>
bool whole(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character that is no digit, so "12x" is refused only by
  // the check that it got to the end; a number too large for T comes back as an error.
  return ec == std::errc{} && end == text.data() + text.size();
}

// Scan code first, then character: the A key typing a small a, scan 1Eh and character 61h, gives
// "press 1e61".
std::string press_line(platform::KeyPress key) {
  char line[16];
  std::snprintf(line, sizeof line, "press %02x%02x", key.scan, key.character);
  return line;
}

// Padded to eight digits, since the reader takes a screen of exactly that length.
std::string screen_comment(std::uint32_t screen) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", screen);
  return std::string(SCREEN) + text;
}

}  // namespace

std::uint32_t screen_check(const platform::Machine& machine) {
  // FNV-1a over the shown bytes, eight at a time and folded as it goes: any change of them tells,
  // and a long session's thousands of keys cost its replay little.
  const platform::Display::ShownMemory shown = machine.display().shown_memory();
  const std::byte* bytes = machine.memory().storage(shown.base);
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint32_t i = 0; i + 8 <= shown.size; i += 8) {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, which would need the bytes aligned for a
    // 64-bit word.
    std::memcpy(&word, bytes + i, sizeof word);
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 29;  // the high bytes' changes reach the low ones too
  }
  // Folds the upper half into the lower, so that both count in the 32 bits kept.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::string KeptSessionLines::header() const {
  return script_options_line(config_) + "\n" + std::string(WHAT_IT_IS) + "\n";
}

std::string KeptSessionLines::key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen) {
  return until(cycle) + press_line(key) + screen_comment(screen) + "\n";
}

std::string KeptSessionLines::until(std::uint64_t cycle) {
  // Nothing is written for a cycle already reached, so two keys at one cycle have no wait between
  // them. With 500 written, until(800) gives "wait 300cycles" and moves written_to_ to 800.
  if (cycle <= written_to_) return "";
  const std::uint64_t wait = cycle - written_to_;
  written_to_ = cycle;
  return std::string(WAIT) + std::to_string(wait) + std::string(CYCLES) + "\n";
}

std::variant<KeptSession, std::string> read_kept_session(std::string_view text) {
  // What the file system leaves after a power cut: zeros where the last
  // blocks were to be, or a line cut short.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // Cuts after the last line end. With no line end at all, rfind gives npos, which wraps to 0 when
  // one is added, and the text becomes empty.
  text = text.substr(0, text.rfind('\n') + 1);

  KeptSession session;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Always finds one, as the text now ends with a line end.
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number);
    if (number == 1) {
      if (line.substr(0, OPTIONS_LINE.size()) != OPTIONS_LINE) return "it does not begin with the machine's line";
      const std::optional<platform::MachineConfig> machine = machine_of_options_line(line);
      if (!machine) return "its first line does not name the whole machine";
      session.config = *machine;
    } else if (number == 2) {
      if (line != WHAT_IT_IS) return "it is not a kept session";
    } else if (line.substr(0, WAIT.size()) == WAIT) {
      const std::string_view count = line.substr(WAIT.size());
      std::uint64_t cycles = 0;
      // The end is held to half the range of 64 bits, so the subtraction cannot wrap and the sum
      // cannot overflow. A wait of 0 is refused because until() never writes one.
      if (count.size() <= CYCLES.size() || count.substr(count.size() - CYCLES.size()) != CYCLES ||
          !whole(count.substr(0, count.size() - CYCLES.size()), cycles) || cycles == 0 ||
          cycles > UINT64_MAX / 2 - session.end)
        return where + " is not a wait as kept";
      session.end += cycles;
    } else if (line.substr(0, PRESS.size()) == PRESS) {
      unsigned code = 0;
      KeptKey key;
      key.cycle = session.end;
      if (line.size() < PRESS.size() + 4 || !whole(line.substr(PRESS.size(), 4), code, 16))
        return where + " is not a key as kept";
      // The number holds the scan code in its high byte: 1e61 gives character 61h and scan code
      // 1Eh.
      key.key = {static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
      const std::string_view rest = line.substr(PRESS.size() + 4);
      std::uint32_t screen = 0;
      if (!rest.empty()) {
        if (rest.substr(0, SCREEN.size()) != SCREEN || rest.size() != SCREEN.size() + 8 ||
            !whole(rest.substr(SCREEN.size()), screen, 16))
          return where + " is not a key as kept";
        key.screen = screen;
      }
      session.keys.push_back(key);
    } else {
      return where + " is neither a wait nor a key";
    }
  }
  // Both header lines must be there, but a session with no keys yet is accepted.
  if (number < 2) return "it is empty";
  session.length = text.size();
  return session;
}

std::string kept_session_to_send(const KeptSession& session) {
  KeptSessionLines lines(session.config);
  std::string text = lines.header();
  for (std::size_t i = 0; i < session.keys.size(); ++i) {
    const KeptKey& k = session.keys[i];
    // Waits are worked out anew from the keys' cycles, so waits of 100 and 50 in a row, as a stop
    // and a later start leave them, become one of 150.
    text += lines.until(k.cycle) + press_line(k.key);
    if (i + 1 == session.keys.size() && k.screen) text += screen_comment(*k.screen);
    text += "\n";
  }
  return text + lines.until(session.end);
}

}  // namespace host
