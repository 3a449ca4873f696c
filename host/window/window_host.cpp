#include "host/window/window_host.h"

#include <algorithm>

#include "host/sound/real_time_policies.h"
#include "host/window/window_keys.h"

namespace host {

WindowHost::WindowHost(WindowVideo& video, WindowAudio& audio, WindowControls& controls)
    : video_(video), audio_(audio), controls_(controls), wait_(video.sdl_window()),
      core_(CARD_POLICY, audio, clock_, this) {}

void WindowHost::power_on(SoundOutput& sound, std::uint64_t cycle) {
  sound_ = &sound;
  power_cycle_ = false;
  machine_switch_ = false;
  past_title_ = false;
  core_.start(sound, cycle);
  next_ = cycle;
  video_.must_redraw();
}

void WindowHost::at_host_cycle(platform::Machine& machine) {
  if (catching_up_ && catch_up(machine)) return;
  const std::uint64_t now = machine.now();
  // An event while sound made ahead waits is taken where that is cut.
  if (const auto at = core_.begin_moment(now, [this] { return events_waiting(); })) {
    next_ = *at;
    return;
  }
  if (take_events(machine)) core_.key_taken(now);
  if (controls_.paused() && !machine.switched_off()) stay_paused(machine);
  if (sound_) {
    core_.feed(machine);
    core_.make_ahead(machine, false);
  }
  controls_.video_frames(machine);  // after the sound up to now, as the headless runner takes them
  const Clock::time_point wall = Clock::now();
  controls_.update_title(wall);
  const Clock::time_point redraw_by = video_.update(machine, wall);
  sleep_until_moment(now, next_moment(machine, redraw_by));
}

void WindowHost::heard(const std::vector<std::int16_t>& samples) { controls_.record(samples); }

void WindowHost::shape(std::vector<std::int16_t>& samples) { controls_.apply_volume(samples); }

bool WindowHost::catch_up(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  const std::uint64_t tick = machine.quiet_until();
  // The sleep would have ended at the next tick's moment before the event came.
  if (tick > now && core_.pacer().due(tick + 1) <= catch_up_to_) {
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
  core_.hold();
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
  core_.go_on(machine.now());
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

std::uint64_t WindowHost::next_moment(platform::Machine& machine, Clock::time_point redraw_by) {
  const std::uint64_t now = machine.now();
  std::uint64_t moment;
  looked_ahead_ = false;
  if (const auto sound = sound_ ? core_.sound_moment(now) : std::nullopt) {
    moment = *sound;
  } else if (const std::uint64_t quiet = machine.waiting_for_key() ? machine.unchanged_until(now + LOOK_AHEAD_CYCLES)
                                                                  : machine.quiet_until();
             quiet > now) {
    // Just after the interrupt or delivery, so its effect is seen at once.
    moment = std::min(quiet, now + LONGEST_CYCLES) + 1;
    looked_ahead_ = true;
    // A card resting open still wakes the computer: it is closed on time.
    if (const auto close = core_.close_moment(now)) moment = std::min(moment, *close);
  } else {
    moment = now + FRAME_CYCLES;
  }
  // A video's frames are taken at their own moments.
  moment = std::min(moment, controls_.next_video_frame());
  const WallClockPacer& pacer = core_.pacer();
  if (redraw_by != Clock::time_point::max()) moment = std::min(moment, pacer.cycle_at(redraw_by));
  if (const Clock::time_point title = controls_.title_due(); title != Clock::time_point::max())
    moment = std::min(moment, pacer.cycle_at(title));
  return std::max(moment, now + 1);
}

void WindowHost::sleep_until_moment(std::uint64_t now, std::uint64_t moment) {
  next_ = moment;
  events_pumped_ = false;
  const Clock::time_point due = core_.pacer().due(moment);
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
        // SIGINT, SIGTERM or SIGHUP (the window's close comes as its own
        // event): closed in order, child lock or not.
        switch_off(machine);
        break;
      case SDL_KEYDOWN:
        if (!event.key.repeat)
          controls_.lock_key_down(static_cast<std::uint16_t>(event.key.keysym.scancode), event.key.keysym.sym == SDLK_q);
        if (controls_.locked()) {
          keys |= locked_key_down(machine, event.key.keysym);
        } else if (controls_.asking()) {
          // The question's answer is the next key, and the question's alone.
          if (!is_modifier(event.key.keysym) && !event.key.repeat) {
            const bool yes = event.key.keysym.scancode == SDL_SCANCODE_Y &&
                             !(event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
            controls_.answered();
            typed_.forget();
            if (yes) switch_off_and_on(machine, true);
          }
        } else if (controls_.key_list_shown()) {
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
      case SDL_KEYUP:
        controls_.lock_key_up(static_cast<std::uint16_t>(event.key.keysym.scancode));
        break;
      case SDL_TEXTINPUT:
        if (const auto key = typed_.text(event.text.text))
          if (!controls_.locked() || ChildLock::reaches_program(*key, false, false, false))  // typed without them
            keys |= press(machine, *key);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          // The close button, Alt+F4 through the window manager, WM_DELETE_WINDOW.
          if (controls_.locked()) controls_.refuse_close();
          else switch_off(machine);
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          controls_.set_focus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          controls_.lock_keys_let_go();
          // The keyboard is held only while the window has the focus.
          if (controls_.locked()) video_.take_focus_back();
        }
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

void WindowHost::switch_off(platform::Machine& machine) {
  machine.switch_off();  // the power switch
  power_cycle_ = false;
}

bool WindowHost::locked_key_down(platform::Machine& machine, const SDL_Keysym& keysym) {
  // No window key: only the program's own keys, typed as ever. A key that
  // types a character waits for its text, which only keys without Ctrl,
  // Alt and the system key do (see TypedKeys).
  const auto key = typed_.key_down(keysym);
  return key &&
         ChildLock::reaches_program(*key, keysym.mod & KMOD_CTRL, keysym.mod & KMOD_ALT, keysym.mod & KMOD_GUI) &&
         press(machine, *key);
}

bool WindowHost::press(platform::Machine& machine, platform::KeyPress key) {
  // A paused machine takes no keys: they would all arrive at once after.
  if (controls_.paused()) return false;
  controls_.pressed(key, machine.now());
  past_title_ = true;
  if (kept_) kept_->key(key, machine.now(), screen_check(machine));
  machine.press_key(key);
  return true;
}

void WindowHost::note_spoken() {
  if (video_.take_spoken()) wait_.spoke();
}

void WindowHost::window_command(WindowCommand command, platform::Machine& machine) {
  if (command == WindowCommand::power_cycle) {
    switch_off_and_on(machine, false);
  } else if (command == WindowCommand::machine_switch) {
    // At the title nothing is lost; past it, the face would be.
    if (past_title_) controls_.ask_machine_switch(!machine.is_pcjr());
    else switch_off_and_on(machine, true);
  } else {
    controls_.command(command, machine);
  }
}

void WindowHost::switch_off_and_on(platform::Machine& machine, bool other) {
  // Off, and on again once the program has unwound (see window_main); a
  // pause ends with the machine it held.
  power_cycle_ = true;
  machine_switch_ = other;
  machine.switch_off();
  controls_.unpause();
  if (other) controls_.notice(machine.is_pcjr() ? "switched to the PC" : "switched to the PCjr");
  else controls_.notice("switched off and on again");
}

}  // namespace host
