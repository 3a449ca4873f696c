/*
 * Feeds mono 16-bit samples to SDL's queue and pauses, empties, closes or reopens the device
 * around silences. Samples enter through queue(), which holds the device paused until the start
 * level is waiting; from then on SDL takes them by itself. A copy of the newest samples and a
 * count of the zeros at their end tell what is still waiting and whether it can be heard. A
 * silence goes through rest() first, then close_for_silence(); a failure goes through close(),
 * after which queue() does nothing.
 */
#include "host/window/window_audio.h"

#include <algorithm>
#include <iostream>

namespace host {

namespace {
constexpr std::uint32_t BYTES_PER_SAMPLE = sizeof(std::int16_t);
// What was taken is let go of in batches, not at every queueing.
constexpr std::size_t HELD_SLACK = WindowAudio::SAMPLE_RATE / 10;

// Multiplies before dividing, so whole milliseconds stay exact: 25 ms gives 25 * 48000 / 1000 =
// 1200 samples.
std::uint32_t samples_in(std::chrono::milliseconds span) {
  return static_cast<std::uint32_t>(span.count() * WindowAudio::SAMPLE_RATE / 1000);
}
}  // namespace

WindowAudio::WindowAudio(std::chrono::milliseconds start) : start_samples_(samples_in(start)) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    return;
  }
  subsystem_ = true;
  if (!open_device()) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    close();
  }
}

bool WindowAudio::open_device() {
  SDL_AudioSpec want{};
  want.freq = SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = DEVICE_SAMPLES;
  want.callback = nullptr;  // fed with SDL_QueueAudio
  // Exactly this format is asked for; SDL converts to whatever the card takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  return device_ != 0;  // opened paused
}

WindowAudio::~WindowAudio() { close(); }

// May run twice, as after a failure and then in the destructor: each handle is released only if
// held. Clearing closed_for_silence_ too makes live() false, so nothing tries to open the device
// again.
void WindowAudio::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  playing_ = taking_ = closed_for_silence_ = false;
  silent_tail_ = 0;
  held_.clear();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

std::chrono::microseconds WindowAudio::queued() const {
  // Widened first, since 32 bits would overflow above 4294 waiting samples. 480 samples give
  // 10,000 microseconds.
  return std::chrono::microseconds{std::uint64_t{waiting()} * 1'000'000 / SAMPLE_RATE};
}

std::uint32_t WindowAudio::waiting() const {
  return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE : 0;
}

// The end of held_ matches SDL's queue. With 6000 held, 1000 waiting and 300 to keep, the first
// 5000 go as already taken, then the next 300 stay and are queued afresh. The silent tail is
// counted again because the old end is gone.
void WindowAudio::keep_only(std::uint32_t samples) {
  const std::uint32_t waiting_now = waiting();
  const std::size_t first = held_.size() - std::min<std::size_t>(waiting_now, held_.size());
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(first));
  held_.resize(std::min<std::size_t>(samples, held_.size()));
  SDL_ClearQueuedAudio(device_);
  if (!held_.empty()) SDL_QueueAudio(device_, held_.data(), static_cast<Uint32>(held_.size() * BYTES_PER_SAMPLE));
  const auto sound = std::find_if(held_.rbegin(), held_.rend(), [](std::int16_t s) { return s != 0; });
  silent_tail_ = static_cast<std::uint64_t>(sound - held_.rbegin());
}

void WindowAudio::queue(const std::vector<std::int16_t>& samples) {
  if (!live() || samples.empty()) return;
  if (closed_for_silence_) {
    closed_for_silence_ = false;
    if (!open_device()) {
      std::cerr << "bobblekin: the audio device did not open again (" << SDL_GetError() << "); running without sound.\n";
      close();
      return;
    }
  }
  const std::uint32_t queued = SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE;
  // Tested only while the device takes samples: 200 ms is 9600 of them.
  if (taking_ && queued > samples_in(MOST_QUEUED)) {
    // Filling again to the start level keeps the delay where it belongs.
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
    taking_ = false;
    silent_tail_ = 0;
  }
  if (SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * BYTES_PER_SAMPLE)) != 0) {
    std::cerr << "bobblekin: the audio device failed (" << SDL_GetError() << "); running without sound.\n";
    close();
    return;
  }
  held_.insert(held_.end(), samples.begin(), samples.end());
  const std::size_t now_waiting = SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE;
  if (held_.size() > now_waiting + HELD_SLACK)
    held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(now_waiting));
  playing_ = true;
  const auto sound = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
  // Samples ending 5, 0, 0 set the tail to 2; a batch wholly of zeros lengthens the earlier tail.
  silent_tail_ = sound == samples.rend() ? silent_tail_ + samples.size() : static_cast<std::uint64_t>(sound - samples.rbegin());
  // Started only with the start level in hand, all of it sound made by the
  // machine: no silence is put ahead of it to wait through.
  if (!taking_ && SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE >= start_samples_) {
    SDL_PauseAudioDevice(device_, 0);
    taking_ = true;
  }
}

bool WindowAudio::only_silence_queued() const {
  // True for an empty queue as well.
  return open() && SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE <= silent_tail_;
}

void WindowAudio::rest() {
  if (!playing()) return;
  // Only silence is queued, so stopping now cuts nothing that would be heard.
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
  held_.clear();
  playing_ = taking_ = false;
  silent_tail_ = 0;
}

void WindowAudio::close_for_silence() {
  // Only a rested device is closed, so rest() must come first.
  if (device_ == 0 || playing_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  closed_for_silence_ = true;
}

void WindowAudio::device_removed(Uint32 which) {
  if (device_ == 0 || which != device_) return;
  std::cerr << "bobblekin: the audio device went away; running without sound.\n";
  close();
}

}  // namespace host
