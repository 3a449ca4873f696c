#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/input/kept_session.h"
#include "platform/machine.h"

namespace host {

// Brings a machine just switched on back to where a kept session stopped,
// then hands it to the front end that goes on from there in real time. The
// kept keys are pressed at their cycles as fast as the machine runs, with
// nothing drawn and nothing heard; at the session's last cycle `take_over`
// is called, once, to attach the front end's sound (which starts from the
// machine's outputs as they are then: the rest of a tune still playing),
// and from then on every moment is the front end's.
//
// A key that finds another screen than it was kept on means this build
// replays the session differently: the machine is switched off there, and
// diverged() says so; the front end then starts afresh.
class GoingOn final : public platform::Host {
 public:
  using TakeOver = std::function<void(platform::Machine&)>;
  // `session` and `live` outlive this.
  GoingOn(const KeptSession& session, platform::Host& live, TakeOver take_over)
      : session_(session), live_(live), take_over_(std::move(take_over)) {}

  std::uint64_t next_host_cycle() override;
  void at_host_cycle(platform::Machine& machine) override;
  bool replaying() const { return replaying_; }
  bool diverged() const { return diverged_; }

 private:
  const KeptSession& session_;
  platform::Host& live_;
  TakeOver take_over_;
  std::size_t next_ = 0;  // the next key to press
  bool replaying_ = true;
  bool diverged_ = false;
};

}  // namespace host
