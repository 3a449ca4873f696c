#pragma once
#include <chrono>
#include <cstdint>
#include <span>

#include <SDL.h>

#include "host/sound/sound_device.h"

namespace host {

// The sound card: 48,000 Hz, mono, 16-bit, fed from SDL's queue, as the
// real-time core drives it (see RealTimeCore). Without one the program runs
// silent, and says so once. A resting card has nothing queued and SDL's
// device paused; a closed one is opened again by the next sound, since a
// paused SDL device still wakes a hundred times a second to play silence.
//
// SDL's queue is fed with SDL_QueueAudio rather than from an audio callback
// of our own: a cut, the one place that would need the callback's ring,
// clears the queue under the device's lock and queues again what it keeps,
// which the core hands over from its own record of what it handed out. That
// record the core keeps for the page as well, whose worklet holds its
// samples out of reach, and it is what tells whether only silence waits; a
// ring of our own would hold a second copy, and run our code on SDL's
// thread a hundred times a second for nothing the queue does not do.
class WindowAudio final : public SoundDevice {
 public:
  static constexpr int SAMPLE_RATE = 48000;
  // The device's own buffer: a small one keeps the delay after the queue short.
  // 10 ms exactly, which also lets SDL's disk driver (it sleeps whole
  // milliseconds a buffer) stand in for a card at the true rate.
  static constexpr int DEVICE_SAMPLES = 480;

  WindowAudio();
  ~WindowAudio() override;
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool live() override { return device_ != 0 || closed_for_silence_; }
  // SDL's device is open, playing or resting.
  bool open() const { return device_ != 0; }
  // Sound waiting in the queue, not counting what the device has taken.
  std::uint32_t waiting() override;
  // Looked at just before more is queued, just after the card took its last
  // buffer: the lowest the queue ever is.
  std::optional<std::chrono::microseconds> lowest_waiting() override;
  void queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t ask_below) override;
  // With the device held still, so that it takes nothing in between.
  void cut(const std::function<Kept(std::uint64_t playing)>& where) override;
  void rest() override;
  void close() override;
  // An SDL_AUDIODEVICEREMOVED event: if it is ours, carry on silent.
  void device_removed(Uint32 which);

 private:
  void shut();
  bool open_device();

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool paused_ = true;
  bool closed_for_silence_ = false;
  std::uint64_t end_ = 0;  // the number of the sample after the last queued
};

}  // namespace host
