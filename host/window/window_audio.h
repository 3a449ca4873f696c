#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include <SDL.h>

#include <algorithm>

namespace host {

// The sound card: 48,000 Hz, mono, 16-bit, fed from a queue. Without one the
// program runs silent, and says so once. In a silence the card rests
// (nothing is queued and SDL's device is paused); in a long one it is closed,
// since a paused SDL device still wakes a hundred times a second to play
// silence. The next sound wakes it, or opens it again.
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

  // `start`: how much sound is queued before the card starts, or wakes
  // from a rest, so that it does not begin by running dry. The card is
  // not started with silence ahead: the caller runs the machine ahead to
  // fill the start level at once, so the first sound is in the very first
  // buffer the device takes.
  explicit WindowAudio(std::chrono::milliseconds start);
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool live() const { return device_ != 0 || closed_for_silence_; }
  // SDL's device is open, playing or resting.
  bool open() const { return device_ != 0; }
  // The card is taking sound: started, or being filled to its start level.
  bool playing() const { return live() && playing_; }
  // The device takes samples from the queue (the start level was reached).
  bool taking() const { return playing() && taking_; }
  // Everything waiting in the queue is silence, so clearing it cuts
  // nothing that would be heard.
  bool only_silence_queued() const;
  // Queues the samples; a resting card is woken, and starts once the
  // queue holds the start level.
  void queue(const std::vector<std::int16_t>& samples);
  // Stops the card after what is queued; the caller knows it was silence.
  void rest();
  // Closes the resting card until the next sound.
  void close_for_silence();
  // Sound waiting in the queue, not counting what the device has taken.
  std::chrono::microseconds queued() const;
  // The same, in samples.
  std::uint32_t waiting() const;
  // Forgets what waits in the queue after its first `keep(waiting)` samples,
  // where `waiting` is what waits as the device is held still, so that it
  // takes nothing in between; returns how many samples were forgotten. For
  // sound made ahead that will not be heard after all.
  template <typename Keep>
  std::uint32_t cut(Keep&& keep) {
    if (!open()) return 0;
    SDL_LockAudioDevice(device_);
    const std::uint32_t now_waiting = waiting();
    const std::uint32_t dropped = now_waiting - std::min<std::uint32_t>(keep(now_waiting), now_waiting);
    if (dropped > 0) keep_only(now_waiting - dropped);
    SDL_UnlockAudioDevice(device_);
    return dropped;
  }
  // An SDL_AUDIODEVICEREMOVED event: if it is ours, carry on silent.
  void device_removed(Uint32 which);

 private:
  void close();
  bool open_device();
  // With the device held: what waits in the queue is its first `samples`.
  void keep_only(std::uint32_t samples);

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool playing_ = false;
  bool taking_ = false;
  bool closed_for_silence_ = false;
  std::uint32_t start_samples_;
  // How many of the last samples queued were silence, in a row.
  std::uint64_t silent_tail_ = 0;
  // The last samples queued, at least all that wait in SDL's queue: a cut
  // queues again the part that stays.
  std::vector<std::int16_t> held_;
};

}  // namespace host
