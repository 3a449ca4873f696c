#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/input/kept_session.h"
#include "platform/machine.h"

namespace host {

// The page's kept session, in the browser's storage (see page/kept.js): the
// whole text is handed over at every key, and at most once a second of the
// machine's time as it runs on, so that a page the browser ends (a tablet
// putting it away, say) loses at most the last second.
class WebKeptSession {
 public:
  // The session the page kept or was sent, if there is one past the title
  // it can go on from on `machine`; one it cannot is named in a line on the
  // page, and forgotten.
  std::optional<KeptSession> load(const platform::MachineConfig& machine);
  // Refuses the session loaded: this build replays it differently.
  void refuse_replay();

  // Starts keeping a new session in place of the last.
  void start(const platform::MachineConfig& config);
  // Goes on keeping `kept`, as load() gave it.
  void go_on(const KeptSession& kept);
  void key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen);
  // The machine has run to `cycle`.
  void ran_to(std::uint64_t cycle);

 private:
  void store(std::uint64_t cycle);

  std::optional<KeptSessionLines> lines_;
  std::string text_;  // the lines kept so far; as load() read them, until start() or go_on()
  std::uint64_t stored_at_ = 0;
};

}  // namespace host
