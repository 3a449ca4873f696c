#include "host/window/window_host.h"

#include <algorithm>

#include "host/window/window_keys.h"

namespace host {

namespace {
std::chrono::nanoseconds cycles_to_wall(std::uint64_t cycles) {
  return std::chrono::nanoseconds(cycles * 1'000'000'000ull / platform::TIMER_HZ);
}
}  // namespace

WindowHost::WindowHost(WindowVideo& video, WindowAudio& audio, WindowControls& controls)
    : video_(video), audio_(audio), controls_(controls), wait_(video.sdl_window()) {
  // A moment's sound at 48 kHz, with room for catching up after a hold-up.
  samples_.reserve(4096);
}

void WindowHost::power_on(SoundOutput& sound, std::uint64_t cycle) {
  sound_ = &sound;
  power_cycle_ = false;
  pacer_.start(cycle, Clock::now());
  next_ = cycle;
  follow_up_until_ = 0;
  silent_since_ = cycle;
  in_step_.restart(cycle);
  settled_ = false;
  ahead_.forget(sound);
  ahead_to_ = 0;
  cut_taken_ = false;
  video_.must_redraw();
}

void WindowHost::at_host_cycle(platform::Machine& machine) {
  if (catching_up_ && catch_up(machine)) return;
  const std::uint64_t now = machine.now();
  pacer_.catch_up(now, Clock::now());
  // An event while sound made ahead waits is taken where that is cut.
  if (cut_taken_) {
    cut_taken_ = false;
  } else if (sound_ && ahead_.ahead_of(*sound_) && events_waiting()) {
    cut_ahead(now);
    return;
  }
  if (take_events(machine)) {
    follow_up_until_ = now + KEY_FOLLOW_UP_CYCLES;
    // Silence waiting in the card's queue would only hold the key's sound
    // back: the card rests, and the sound wakes it with nothing ahead.
    if (audio_.playing() && audio_.only_silence_queued()) rest_card();
  }
  if (controls_.paused() && !machine.switched_off()) stay_paused(machine);
  if (sound_) feed_card(machine);
  controls_.video_frames(machine);  // after the sound up to now, as the headless runner takes them
  const Clock::time_point wall = Clock::now();
  controls_.update_title(wall);
  const Clock::time_point redraw_by = video_.update(machine, wall);
  sleep_until_moment(now, next_moment(machine, redraw_by));
}

bool WindowHost::catch_up(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  const std::uint64_t tick = machine.quiet_until();
  // The sleep would have ended at the next tick's moment before the event came.
  if (tick > now && pacer_.due(tick + 1) <= catch_up_to_) {
    next_ = tick + 1;
    at_tick_moment_ = true;
    return true;
  }
  catching_up_ = false;
  if (!at_tick_moment_) return false;  // the sleep that the event ended began here
  // The sleep that the event ended began at this tick's moment: the event is
  // taken just after it.
  at_tick_moment_ = false;
  next_ = now + 1;
  return true;
}

void WindowHost::stay_paused(platform::Machine& machine) {
  // What the card holds was made before the pause; a closed card costs
  // nothing while it lasts, and the next sound opens it again.
  rest_card();
  audio_.close_for_silence();
  while (controls_.paused() && !machine.switched_off()) {
    const Clock::time_point wall = Clock::now();
    controls_.update_title(wall);
    const Clock::time_point wake = std::min(video_.update(machine, wall), controls_.title_due());
    if (wake == Clock::time_point::max()) {
      SDL_WaitEvent(nullptr);
    } else {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
    }
    events_pumped_ = true;
    take_events(machine);
  }
  // Virtual time goes on from where it stood, against the wall clock of now.
  const std::uint64_t now = machine.now();
  pacer_.start(now, Clock::now());
  follow_up_until_ = 0;
  silent_since_ = now;
  in_step_.restart(now);
  settled_ = false;
}

void WindowHost::feed_card(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  keep_in_step_with_card(now);
  machine.sync_audio();
  sound_->render_until(now, samples_);
  controls_.record(samples_);
  const auto made = [](std::int16_t s) { return s != 0; };
  if (std::any_of(samples_.begin(), samples_.end(), made)) silent_since_ = now;
  ahead_.drop_made(*sound_, samples_);  // what was made ahead is queued already
  const auto sound = std::find_if(samples_.begin(), samples_.end(), made);
  controls_.apply_volume(samples_);  // in place: `sound` still marks the first sound made
  if (audio_.playing()) {
    if (now - silent_since_ >= REST_AFTER_CYCLES) {
      rest_card();  // what waits in the queue is silence
    } else {
      audio_.queue(samples_);
    }
  } else if (sound == samples_.end()) {
    if (now - silent_since_ >= CLOSE_AFTER_CYCLES) audio_.close_for_silence();
  } else if (sound != samples_.end()) {
    // Waking the card: the silence before the sound is not worth waiting
    // for, nor is any put ahead of it. The machine runs on at once to fill
    // the card's start level with its own sound (its moments fall due
    // sooner by what is missing), so the first buffer the device takes
    // begins with the first sound.
    samples_.erase(samples_.begin(), sound);
    audio_.queue(samples_);
    const auto made = std::chrono::microseconds(samples_.size() * 1'000'000 / WindowAudio::SAMPLE_RATE);
    if (made < CARD_START) pacer_.shift(-(CARD_START - made));
    in_step_.restart(now);
    settled_ = false;
  }
  samples_.clear();
  if (audio_.taking() && now >= follow_up_until_) make_ahead(machine);
}

void WindowHost::make_ahead(platform::Machine& machine) {
  if (audio_.queued() > REFILL_BELOW) return;
  const std::uint64_t now = machine.now();
  // Where the card plays, and how far the machine's own sound is past it.
  const std::uint64_t end = ahead_.end();
  const std::uint64_t front = end - std::min<std::uint64_t>(audio_.waiting(), end);
  const auto made = static_cast<std::int64_t>(sound_->synth().samples_rendered());
  const std::chrono::microseconds lead{(made - static_cast<std::int64_t>(front)) * 1'000'000 / WindowAudio::SAMPLE_RATE};
  const std::uint64_t made_to = ahead_.make(machine, *sound_, now + AHEAD_CYCLES, samples_);
  if (made_to <= now) return;  // the foreground does not wait for a key
  ahead_to_ = made_to;
  controls_.apply_volume(samples_);
  audio_.queue(samples_);
  samples_.clear();
  // Virtual time from here on follows the card, CUT_KEEPS ahead of what it
  // plays (the pacer's own lead taken out): the waking for the next
  // stretch, or for the change that ended this one, comes when the card
  // gets there, and an event is taken that near what it plays.
  pacer_.start(now, Clock::now() + std::chrono::duration_cast<Clock::duration>(lead - CUT_KEEPS) +
                        WallClockPacer::LEAD);
}

void WindowHost::cut_ahead(std::uint64_t now) {
  const std::uint64_t made = sound_->synth().samples_rendered();
  const std::uint64_t end = ahead_.end();
  const auto keeps = static_cast<std::uint64_t>(CUT_KEEPS.count()) * WindowAudio::SAMPLE_RATE / 1'000'000;
  std::uint64_t cut = end;
  audio_.cut([&](std::uint32_t waiting) {
    const std::uint64_t front = end - std::min<std::uint64_t>(waiting, end);
    cut = ahead_.key_cut(made, front, keeps);
    return static_cast<std::uint32_t>(cut - front);
  });
  ahead_.cut(cut);
  // The machine goes on to where the card now ends, and takes the event
  // there; its sound follows straight on, and the pacer's lead is made at
  // once after it, so the card holds more than a buffer when it next takes
  // one.
  const std::uint64_t at = std::max(SoundAhead::cycle_of_sample(cut), now + 1);
  next_ = at;
  cut_taken_ = true;
  pacer_.start(at, Clock::now());
  in_step_.restart(at);
  settled_ = false;
}

void WindowHost::rest_card() {
  const std::uint32_t waiting = audio_.waiting();
  audio_.rest();
  if (sound_) ahead_.cleared(*sound_, waiting);
}

bool WindowHost::events_waiting() {
  if (!events_pumped_) {
    note_spoken();
    wait_.look();
    events_pumped_ = true;
  }
  // Those that can reach the machine or its sound: the mouse cannot.
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE || SDL_HasEvents(SDL_WINDOWEVENT, SDL_TEXTINPUT) == SDL_TRUE;
}

void WindowHost::keep_in_step_with_card(std::uint64_t now) {
  // A card still being filled to its start level has not begun to drain;
  // one that plays sound made ahead is followed by make_ahead.
  if (!audio_.taking() || ahead_.ahead_of(*sound_)) {
    in_step_.hold(now);
    settled_ = false;
    return;
  }
  // Looked at before the moment's sound is added: the lowest the card found.
  in_step_.saw(audio_.queued());
  if (!in_step_.step(now, pacer_)) return;
  if (!settled_) {
    // The longer period from now on, and the period's worth more in the queue.
    settled_ = true;
    pacer_.shift(-cycles_to_wall(SETTLED_SOUND_PERIOD_CYCLES - SOUND_PERIOD_CYCLES));
  }
}

std::uint64_t WindowHost::next_moment(platform::Machine& machine, Clock::time_point redraw_by) {
  const std::uint64_t now = machine.now();
  std::uint64_t moment;
  looked_ahead_ = false;
  if (now < follow_up_until_) {
    moment = now + FOLLOW_UP_PERIOD_CYCLES;
  } else if (audio_.playing()) {
    moment = now + (settled_ ? SETTLED_SOUND_PERIOD_CYCLES : SOUND_PERIOD_CYCLES);
    if (sound_ && ahead_.ahead_of(*sound_)) {
      // Once the card holds only REFILL_AT, or just after the interrupt
      // that ended the making, so that its effect is seen at once.
      const auto left = std::max(audio_.queued() - REFILL_AT, std::chrono::microseconds{0});
      moment = pacer_.cycle_at(Clock::now() + std::chrono::duration_cast<Clock::duration>(left));
      if (ahead_to_ >= now) moment = std::min(moment, ahead_to_ + 1);
    }
  } else if (const std::uint64_t quiet = machine.waiting_for_key() ? machine.unchanged_until(now + LOOK_AHEAD_CYCLES)
                                                                  : machine.quiet_until();
             quiet > now) {
    // Just after the interrupt or delivery, so its effect is seen at once.
    moment = std::min(quiet, now + LONGEST_CYCLES) + 1;
    looked_ahead_ = true;
    // A card resting open still wakes the computer: it is closed on time.
    if (audio_.open()) moment = std::min(moment, std::max(silent_since_ + CLOSE_AFTER_CYCLES, now + 1));
  } else {
    moment = now + FRAME_CYCLES;
  }
  // A video's frames are taken at their own moments.
  moment = std::min(moment, controls_.next_video_frame());
  if (redraw_by != Clock::time_point::max()) moment = std::min(moment, pacer_.cycle_at(redraw_by));
  if (const Clock::time_point title = controls_.title_due(); title != Clock::time_point::max())
    moment = std::min(moment, pacer_.cycle_at(title));
  return std::max(moment, now + 1);
}

void WindowHost::sleep_until_moment(std::uint64_t now, std::uint64_t moment) {
  next_ = moment;
  events_pumped_ = false;
  const Clock::time_point due = pacer_.due(moment);
  const Clock::time_point wall = Clock::now();
  if (due <= wall) return;
  events_pumped_ = true;
  note_spoken();
  // Whole milliseconds, rounded up: at most a millisecond late, never early.
  if (wait_.sleep(std::chrono::ceil<std::chrono::milliseconds>(due - wall))) {
    // Something came: taken at once, where virtual time stands, so that
    // its sound follows straight on what the card already holds. After a
    // sleep through ticks that change nothing (see next_moment), those
    // slept through are caught up first, each at the moment the window
    // would have woken for it, so that the event is taken at the very
    // cycle it would have been had the window woken at every tick.
    next_ = now + 1;
    if (looked_ahead_) {
      catching_up_ = true;
      at_tick_moment_ = false;
      catch_up_to_ = Clock::now();
    }
  }
}

bool WindowHost::take_events(platform::Machine& machine) {
  bool keys = false;
  // The sleep has just read what the window system had; reading it again
  // at once would only cost time.
  if (!events_pumped_) {
    note_spoken();
    wait_.look();
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    switch (event.type) {
      case SDL_QUIT:
        machine.switch_off();  // the window closed: the power switch
        power_cycle_ = false;
        break;
      case SDL_KEYDOWN:
        if (controls_.key_list_shown()) {
          // The list goes with the next key, which is the list's alone.
          if (!is_modifier(event.key.keysym) && !event.key.repeat) {
            controls_.close_key_list();
            typed_.forget();
          }
        } else if (const auto command = window_command_for(event.key.keysym)) {
          const bool repeats = *command == WindowCommand::volume_down || *command == WindowCommand::volume_up;
          if (!event.key.repeat || repeats) window_command(*command, machine);
          typed_.forget();
        } else if (const auto key = typed_.key_down(event.key.keysym)) {
          keys |= press(machine, *key);
        }
        break;
      case SDL_TEXTINPUT:
        if (const auto key = typed_.text(event.text.text))
          keys |= press(machine, *key);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          controls_.set_focus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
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
  return keys;
}

bool WindowHost::press(platform::Machine& machine, platform::KeyPress key) {
  // A paused machine takes no keys: they would all arrive at once after.
  if (controls_.paused()) return false;
  controls_.pressed(key, machine.now());
  machine.press_key(key);
  return true;
}

void WindowHost::note_spoken() {
  if (video_.take_spoken()) wait_.spoke();
}

void WindowHost::window_command(WindowCommand command, platform::Machine& machine) {
  if (command != WindowCommand::power_cycle) {
    controls_.command(command, machine);
    return;
  }
  // Off, and on again once the program has unwound (see window_main); a
  // pause ends with the machine it held.
  power_cycle_ = true;
  machine.switch_off();
  controls_.unpause();
  controls_.notice("switched off and on again");
}

}  // namespace host
