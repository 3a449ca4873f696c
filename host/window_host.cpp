/*
 * Ties the machine's virtual time to the wall clock, the window and the sound card. Each
 * at_host_cycle() waits for the wall clock, takes SDL's events, adjusts the pace to the card,
 * queues the sound made so far and updates the video. start() has to come first, since it sets the
 * base the pacer counts from. With a null sound_ the sound steps are skipped and the wall clock
 * alone sets the pace.
 */
#include "host/window_host.h"

#include <algorithm>

#include "host/window_keys.h"

namespace host {

WindowHost::WindowHost(WindowVideo& video, WindowAudio& audio, SoundOutput* sound)
    : video_(video), audio_(audio), sound_(sound) {
  // A moment's sound at 48 kHz, with room for catching up after a hold-up.
  samples_.reserve(4096);
}

void WindowHost::start(std::uint64_t cycle) {
  pacer_.start(cycle, WallClockPacer::Clock::now());
  next_ = cycle;
}

void WindowHost::at_host_cycle(platform::Machine& machine) {
  const WallClockPacer::Clock::time_point now = pacer_.wait_for(machine.now());
  take_events(machine);
  if (sound_) {
    keep_in_step_with_card(machine.now());
    machine.sync_audio();
    sound_->render_until(machine.now(), samples_);
    audio_.queue(samples_);
    samples_.clear();
  }
  video_.update(machine, now);
  // Counted from the present, not from the old next_, so a late call is not followed by a burst of
  // overdue ones.
  next_ = machine.now() + PERIOD_CYCLES;
}

void WindowHost::keep_in_step_with_card(std::uint64_t now) {
  if (!audio_.playing()) {
    steady_from_ = now;
    return;
  }
  // Looked at before the moment's sound is added: the lowest the card found.
  lowest_queued_ = std::min(lowest_queued_, audio_.queued());
  if (now - steady_from_ < STEADY_CYCLES) return;
  using std::chrono::microseconds;
  const microseconds lead = WallClockPacer::LEAD, step = STEADY_STEP, nearly_dry = NEARLY_DRY;
  microseconds shift{0};
  // A lowest of 3 ms gives 2 * 5 - 3 = 7, a shift of -7 ms; a lowest of 0 gives the full -10 ms.
  if (lowest_queued_ < nearly_dry) shift = -std::min(step, 2 * nearly_dry - lowest_queued_);
  else if (lowest_queued_ > lead) shift = std::min(step, lowest_queued_ - lead);
  pacer_.shift(shift);
  steady_from_ = now;
  // The maximum lets the first reading of the next half second replace it.
  lowest_queued_ = std::chrono::microseconds::max();
}

void WindowHost::take_events(platform::Machine& machine) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        machine.switch_off();  // the window closed: the power switch
        break;
      case SDL_KEYDOWN:
        if (is_fullscreen_toggle(event.key.keysym)) {
          // Held down, the toggle would flip the window back and forth; other keys do pass on
          // their repeats.
          if (!event.key.repeat) video_.toggle_fullscreen();
        } else if (const auto key = pc_key_for(event.key.keysym)) {
          machine.press_key(*key);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED)
          video_.must_redraw();
        break;
      case SDL_RENDER_TARGETS_RESET:
        video_.must_redraw();
        break;
      case SDL_RENDER_DEVICE_RESET:
        video_.textures_lost();
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture) audio_.device_removed(event.adevice.which);
        break;
      default:
        break;
    }
  }
}

}  // namespace host
