/*
 * Turns window commands into calls on the captures, the volume, the video and the child lock, and
 * words the outcome for the title and the band over the picture. Two display states alternate: a
 * timed notice, whose end is kept in notice_until_, and the lasting state, which show_state()
 * restores. update_title() has to be called regularly, since it ends notices, shows the lock's
 * countdown and releases the lock. Changed settings go through save().
 */
#include "host/window/window_controls.h"

#include <iostream>
#include <utility>

#include "host/settings/help_text.h"
#include "host/window/window_messages.h"
#include "host/window/window_video.h"

namespace host {

namespace {

// Ctrl+F1's list, a line a row.
std::vector<std::string> key_list_lines() {
  std::vector<std::string> lines;
  std::string line;
  for (const char* c = WINDOW_KEY_LIST; *c; ++c) {
    if (*c != '\n') {
      line += *c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // The last row has no newline to end it, so it is added here: "a\nb" gives two rows, and
  // "a\nb\n" would give a third, empty one.
  lines.push_back(line);
  return lines;
}

}  // namespace

WindowControls::WindowControls(WindowVideo& video, Setup setup)
    : video_(video),
      setup_(std::move(setup)),
      volume_(setup_.settings.volume),
      pause_unfocused_(setup_.pause_unfocused),
      captures_(setup_.capture_dir,
                {[this](const std::string& what) { notice(what); }, [this] { notice_state(); }}) {
  // Over the picture only: the title stays the window's name, which the
  // desktop shows as the window opens.
  if (setup_.settings_moved_to.empty()) return;
  video_.set_band(band_text(message(Message::settings_moved, {setup_.settings_moved_to.filename().string()})));
  notice_until_ = Clock::now() + SETTINGS_NOTICE_SHOWN;
}

void WindowControls::command(WindowCommand command, const platform::Machine& machine) {
  switch (command) {
    case WindowCommand::key_list:
      video_.set_panel(key_list_lines());
      break;
    case WindowCommand::fullscreen:
      video_.toggle_fullscreen();
      // Read back after the toggle rather than flipped here, so the setting follows what the video
      // reports.
      setup_.settings.fullscreen = video_.fullscreen();
      notice(message(video_.fullscreen() ? Message::full_screen_on : Message::full_screen_off));
      save();
      break;
    case WindowCommand::screenshot:
      captures_.screenshot(machine);
      break;
    case WindowCommand::record:
      captures_.toggle_sound();
      break;
    case WindowCommand::volume_down:
      step_volume(-1);
      break;
    case WindowCommand::volume_up:
      step_volume(+1);
      break;
    case WindowCommand::mute:
      // Unlike a volume step, a mute is not written to the settings.
      volume_.toggle_mute();
      notice(volume_.muted() ? message(Message::muted) : message(Message::volume, {std::to_string(volume_.percent())}));
      break;
    case WindowCommand::pause:
      paused_by_key_ = !paused_by_key_;
      show_state();
      // Releasing the key's pause may leave the machine paused for lack of focus, and then
      // "running" would be untrue.
      if (!paused()) notice(message(Message::running));
      break;
    case WindowCommand::video:
      captures_.toggle_video(machine);
      break;
    case WindowCommand::session:
      captures_.toggle_session(machine);
      break;
    case WindowCommand::child_lock:
      lock();
      break;
    case WindowCommand::power_cycle:
    case WindowCommand::machine_switch:
      break;  // the host's
  }
}

bool WindowControls::power_on(const platform::MachineConfig& config, std::uint64_t cycle,
                              const std::string& record_path, std::string& error) {
  const bool jr = config.machine_id == platform::PCJR_MACHINE_ID;
  name_ = std::string(TITLE);
  if (jr || config.machine_id == platform::PC_MACHINE_ID) name_ += " " + setup_.dash + " " + (jr ? "PCjr" : "PC");
  // A notice still showing, such as the one for a machine switch, is left to run out; show_state()
  // then brings in the new name.
  if (notice_until_ == Clock::time_point::max()) show_state();
  return captures_.power_on(config, cycle, record_path, error);
}

void WindowControls::ask_machine_switch(bool to_pcjr) {
  asking_ = true;
  video_.set_panel({std::string("Start again on the ") + (to_pcjr ? "PCjr" : "PC") + "?", "The face will be lost.", "",
                    "Y: yes    any other key: no"});
}

void WindowControls::answered() {
  asking_ = false;
  video_.set_panel({});
}

void WindowControls::keep_machine(bool pcjr) {
  if (setup_.settings.pcjr == pcjr) return;
  setup_.settings.pcjr = pcjr;
  save();
}

void WindowControls::pressed(platform::KeyPress key, std::uint64_t cycle) { captures_.pressed(key, cycle); }

void WindowControls::power_off(std::uint64_t cycle) { captures_.power_off(cycle); }

void WindowControls::set_focus(bool focused) {
  // A repeated focus event must not reach show_state(), which would cut a notice short.
  if (focused == focused_) return;
  focused_ = focused;
  if (pause_unfocused_) show_state();
}

std::string WindowControls::titled(const std::string& what) const { return name_ + " " + setup_.dash + " " + what; }

void WindowControls::notice(const std::string& what) {
  video_.set_title(titled(what));
  video_.set_band(band_text(what));
  notice_until_ = Clock::now() + NOTICE_SHOWN;
}

void WindowControls::close_key_list() { video_.set_panel({}); }

// Also true while the restart question is up, as both use the one panel; WindowHost::take_events
// therefore tests asking() first.
bool WindowControls::key_list_shown() const { return video_.panel_shown(); }

std::string WindowControls::state_title() const {
  const std::string what = state_text();
  return what.empty() ? name_ : titled(what);
}

std::string WindowControls::state_text() const {
  return state_message(paused(), captures_.recording_sound(), captures_.recording_video(),
                       captures_.recording_session());
}

void WindowControls::show_state() {
  video_.set_title(state_title());
  // A pause stays said over the picture for as long as it lasts.
  video_.set_band(paused() ? band_text(state_text()) : "");
  // The maximum marks that no notice is running: update_title() never finds it expired, and
  // title_due() then depends on the lock alone.
  notice_until_ = Clock::time_point::max();
}

void WindowControls::notice_state() {
  if (const std::string what = state_text(); !what.empty()) notice(what);
  else show_state();
}

void WindowControls::lock() {
  if (locked()) return;
  close_key_list();
  // Clearing the key's pause is enough, because paused() disregards lost focus once the lock is
  // on.
  paused_by_key_ = false;
  video_.hold_input(true);
  lock_.turn_on();
  notice(message(Message::child_lock_on));
}

void WindowControls::refuse_close() { notice(message(Message::child_lock_how)); }

void WindowControls::update_title(Clock::time_point now) {
  if (lock_.open_if_held(now)) {
    // Left true, this would make the next call run show_state() and wipe the notice set just
    // below.
    counting_down_ = false;
    video_.hold_input(false);
    notice(message(Message::child_lock_off));
    return;
  }
  if (const auto left = lock_.hold_left(now)) {
    counting_down_ = true;
    // Only the band changes and notice_until_ stays as it was, so a notice that expires during the
    // hold is cleared once the countdown ends.
    video_.set_band(band_text(message(Message::child_lock_left, {countdown_words(*left)})));
    return;
  }
  // Let go early: nothing happens, and the countdown goes.
  if (std::exchange(counting_down_, false) || now >= notice_until_) show_state();
}

void WindowControls::step_volume(int steps) {
  volume_.step(steps);
  notice(message(Message::volume, {std::to_string(volume_.percent())}));
  // A step that leaves the percentage as it was is still announced, but costs no file write.
  if (setup_.settings.volume == volume_.percent()) return;
  setup_.settings.volume = volume_.percent();
  save();
}

void WindowControls::save() {
  if (!setup_.settings_path) return;
  std::string error;
  // The save comes first in the condition, so each change is attempted even after a failure;
  // save_failed_ silences only the repeated message.
  if (save_settings(*setup_.settings_path, setup_.settings, error) || save_failed_) return;
  save_failed_ = true;
  std::cerr << message(Message::settings_lost, {error});
}

}  // namespace host
