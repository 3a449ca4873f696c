#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace host {

// A sound device as the real-time core sees it (see RealTimeCore): a queue of
// samples that it plays at its own pace. Samples are numbered as the front
// end's sound counts them (BandLimitedSynth::samples_rendered), so that a
// device that knows which it plays can drop from any one of them.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Sound goes somewhere: there is a device, and it is not muted.
  virtual bool live() = 0;
  // Samples handed over and not yet played.
  virtual std::uint32_t waiting() = 0;
  // The least that waited lately, as the device is best placed to say: the
  // queue just before more is handed over (the lowest a queue ever is), or
  // what the device itself reports; nothing if it has nothing to say yet.
  virtual std::optional<std::chrono::microseconds> lowest_waiting() = 0;
  // Hands samples over; `end` numbers the sample just after the last. With
  // `ask_below` (samples, 0 for none) a device that can ask for more asks
  // once it holds less. A resting device starts playing; a closed one opens.
  virtual void queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t ask_below) = 0;

  // What a cut keeps: what waits up to `end`, which is `kept` (as the core
  // handed it over).
  struct Kept {
    std::uint64_t end;
    std::span<const std::int16_t> kept;
  };
  // Drops what waits from a sample on. `where` is told the sample the device
  // plays now, held still where it can be, and says where to cut.
  virtual void cut(const std::function<Kept(std::uint64_t playing)>& where) = 0;
  // Drops all that waits and stops playing until more is handed over.
  virtual void rest() = 0;
  // Rested for long: lets go of what a resting device costs, until more
  // is handed over.
  virtual void close() = 0;
};

}  // namespace host
