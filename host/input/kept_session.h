#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

// A session kept as it is played, so that the next start can go on from
// where it stopped: the machine that was switched on, every key at the cycle
// it was pressed, and how far the session ran. A run is a pure function of
// these, so replaying the keys at their cycles brings the machine back to
// the very state it was in.
//
// Its text is a headless script that replays it (the options line, then
// `wait` and `press` lines), and each key's line names the screen the key
// was pressed on: a build that would replay the session differently (an
// older or newer program) is found out at the first key it does not reach
// on the same screen, rather than going on from a screen the child never saw.
struct KeptKey {
  std::uint64_t cycle = 0;
  platform::KeyPress key;
  // screen_check() just before the key; a session sent on names only its
  // last key's.
  std::optional<std::uint32_t> screen;
};

struct KeptSession {
  platform::MachineConfig config;
  std::vector<KeptKey> keys;
  std::uint64_t end = 0;  // the last cycle kept: the last key's, or a later one the session reached
  // How much of the text was read: all of it but a last line left unfinished.
  std::size_t length = 0;
};

// A checksum of what the display shows now.
std::uint32_t screen_check(const platform::Machine& machine);

// The text that keeps a session, a piece for each thing that happens to it,
// each piece whole lines, to be appended as it comes.
class KeptSessionLines {
 public:
  // A session from power-on, or going on from one kept up to `end`.
  explicit KeptSessionLines(const platform::MachineConfig& config, std::uint64_t end = 0)
      : config_(config), written_to_(end) {}
  // The first lines: the machine, and what the file is.
  std::string header() const;
  // A key at `cycle` on the screen `screen`. Cycles never go back; one
  // before the last is taken as the last.
  std::string key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen);
  // The session ran on to `cycle` without a key: a wait, or nothing.
  std::string until(std::uint64_t cycle);
  // The wait until() would give, for a keeping that rewrites its last line
  // as the session runs on, with the lines kept so far left as they are.
  std::string ran_to(std::uint64_t cycle) const {
    return KeptSessionLines(*this).until(cycle);
  }
  std::uint64_t written_to() const { return written_to_; }

 private:
  platform::MachineConfig config_;
  std::uint64_t written_to_;
};

// Reads a kept session, or says what is wrong with it. A last line that
// was not finished (the power went as it was written) is left out, with
// whatever the file system left after it; anything else that is not as
// the keeping writes it is refused.
std::variant<KeptSession, std::string> read_kept_session(std::string_view text);

// The kept session as a shorter text for sending (see the page's link): the
// same script, with only the last key's screen named.
std::string kept_session_to_send(const KeptSession& session);

}  // namespace host
