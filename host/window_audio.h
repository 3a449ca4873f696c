#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include <SDL.h>

namespace host {

// The sound card: 48,000 Hz, mono, 16-bit, fed from a queue. Without one the
// program runs silent, and says so once.
class WindowAudio {
 public:
  static constexpr int SAMPLE_RATE = 48000;
  // The device's own buffer: a small one keeps the delay after the queue short.
  // 10 ms exactly, which also lets SDL's disk driver (it sleeps whole
  // milliseconds a buffer) stand in for a card at the true rate.
  static constexpr int DEVICE_SAMPLES = 480;
  // The machine keeps in step with the card (see WindowHost), so this much
  // waiting means the card has stalled or the system held it up: what waits
  // is dropped rather than let the delay grow.
  static constexpr std::chrono::milliseconds MOST_QUEUED{200};

  // `lead`: how far ahead of the card the samples are made. The card starts
  // once that much is queued, and after a drop the queue starts again there.
  explicit WindowAudio(std::chrono::milliseconds lead);
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool live() const { return device_ != 0; }
  // The card has started taking samples from the queue.
  bool playing() const { return live() && playing_; }
  void queue(const std::vector<std::int16_t>& samples);
  // Sound waiting in the queue, not counting what the device has taken.
  std::chrono::microseconds queued() const;
  // An SDL_AUDIODEVICEREMOVED event: if it is ours, carry on silent.
  void device_removed(Uint32 which);

 private:
  void close();

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool playing_ = false;
  std::uint32_t lead_samples_;
};

}  // namespace host
