#pragma once
#include <cstdint>

namespace platform {

// Where the sound devices report what their outputs do. Devices make no
// samples; a front end turns these timed changes into sound.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // The speaker cone's drive changed to `high` at `cycle`.
  virtual void speaker_level(std::uint64_t cycle, bool high) = 0;
};

}  // namespace platform
