#include "host/window_audio.h"

#include <iostream>

namespace host {

namespace {
constexpr std::uint32_t BYTES_PER_SAMPLE = sizeof(std::int16_t);

std::uint32_t samples_in(std::chrono::milliseconds span) {
  return static_cast<std::uint32_t>(span.count() * WindowAudio::SAMPLE_RATE / 1000);
}
}  // namespace

WindowAudio::WindowAudio(std::chrono::milliseconds lead) : lead_samples_(samples_in(lead)) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    return;
  }
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = DEVICE_SAMPLES;
  want.callback = nullptr;  // fed with SDL_QueueAudio
  // Exactly this format is asked for; SDL converts to whatever the card takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    std::cerr << "bobblekin: no audio device (" << SDL_GetError() << "); running without sound.\n";
    close();
  }
}

WindowAudio::~WindowAudio() { close(); }

void WindowAudio::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

std::chrono::microseconds WindowAudio::queued() const {
  if (!live()) return std::chrono::microseconds{0};
  const std::uint64_t samples = SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE;
  return std::chrono::microseconds{samples * 1'000'000 / SAMPLE_RATE};
}

void WindowAudio::queue(const std::vector<std::int16_t>& samples) {
  if (!live() || samples.empty()) return;
  const std::uint32_t queued = SDL_GetQueuedAudioSize(device_) / BYTES_PER_SAMPLE;
  if (playing_ && queued > samples_in(MOST_QUEUED)) {
    // Starting again with silence of the lead's length keeps the delay where
    // it belongs; an empty queue would leave the card starved.
    SDL_ClearQueuedAudio(device_);
    const std::vector<std::int16_t> silence(lead_samples_, 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * BYTES_PER_SAMPLE));
  }
  if (SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * BYTES_PER_SAMPLE)) != 0) {
    std::cerr << "bobblekin: the audio device failed (" << SDL_GetError() << "); running without sound.\n";
    close();
    return;
  }
  // The card waits until the lead is there, so it does not begin by
  // running dry and padding with silence.
  if (!playing_ && queued + samples.size() >= lead_samples_) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

void WindowAudio::device_removed(Uint32 which) {
  if (!live() || which != device_) return;
  std::cerr << "bobblekin: the audio device went away; running without sound.\n";
  close();
}

}  // namespace host
