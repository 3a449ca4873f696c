/*
 * Feeds samples to an SDL audio device and keeps end_, the running sample number that turns the
 * queue's length into a playing position. Sound passes through queue, which reopens a device put
 * away by close and unpauses one that is paused. A failure to open or to queue leads to shut,
 * after which live() is false and later samples are dropped.
 */
#include "host/window/window_audio.h"

#include <algorithm>
#include <iostream>

namespace host {

namespace {
constexpr std::uint32_t BYTES_PER_SAMPLE = sizeof(std::int16_t);
}  // namespace

WindowAudio::WindowAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    return;
  }
  subsystem_ = true;
  if (!open_device()) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    shut();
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
  paused_ = true;
  return device_ != 0;  // opened paused
}

WindowAudio::~WindowAudio() { shut(); }

void WindowAudio::shut() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  // Cleared too, or live() would stay true and the next sound would try to open a device again.
  closed_for_silence_ = false;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

std::uint32_t WindowAudio::waiting() {
  return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE : 0;
}

std::optional<std::chrono::microseconds> WindowAudio::lowest_waiting() {
  // 480 samples waiting give 10,000 microseconds. The product is taken in 64 bits, since 32 would
  // overflow from 4,295 samples on.
  return std::chrono::microseconds{std::uint64_t{waiting()} * 1'000'000 / SAMPLE_RATE};
}

void WindowAudio::queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t) {
  if (!live() || samples.empty()) return;
  if (closed_for_silence_) {
    closed_for_silence_ = false;
    if (!open_device()) {
      std::cerr << "bobblekin: the audio device did not open again (" << SDL_GetError() << "); running without sound.\n";
      shut();
      return;
    }
  }
  if (SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * BYTES_PER_SAMPLE)) != 0) {
    std::cerr << "bobblekin: the audio device failed (" << SDL_GetError() << "); running without sound.\n";
    shut();
    return;
  }
  end_ = end;
  if (paused_) {
    SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
  }
}

void WindowAudio::cut(const std::function<Kept(std::uint64_t playing)>& where) {
  // The callback runs even with no device open, told that everything up to end_ has played; what
  // it returns is ignored.
  if (device_ == 0) {
    where(end_);
    return;
  }
  SDL_LockAudioDevice(device_);
  // With end_ at 1,000 and 300 samples waiting, playing is 700. The min keeps the subtraction from
  // wrapping below zero.
  const std::uint64_t playing = end_ - std::min<std::uint64_t>(waiting(), end_);
  const Kept kept = where(playing);
  if (kept.end < end_) {
    SDL_ClearQueuedAudio(device_);
    if (!kept.kept.empty())
      SDL_QueueAudio(device_, kept.kept.data(), static_cast<Uint32>(kept.kept.size() * BYTES_PER_SAMPLE));
    // Numbering resumes from the playing position: 100 samples kept from 700 make end_ 800.
    end_ = playing + kept.kept.size();
  }
  SDL_UnlockAudioDevice(device_);
}

void WindowAudio::rest() {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
  paused_ = true;
}

void WindowAudio::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  // The audio subsystem stays up and live() stays true, so queue can open the device again.
  closed_for_silence_ = true;
}

void WindowAudio::device_removed(Uint32 which) {
  if (device_ == 0 || which != device_) return;
  std::cerr << "bobblekin: the audio device went away; running without sound.\n";
  shut();
}

}  // namespace host
