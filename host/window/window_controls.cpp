#include "host/window/window_controls.h"

#include <algorithm>
#include <iostream>

#include "host/shared/capture_names.h"
#include "host/shared/image_files.h"
#include "host/window/window_audio.h"
#include "host/window/window_video.h"
#include "platform/machine.h"

namespace host {

WindowControls::WindowControls(WindowVideo& video, Setup setup)
    : video_(video), setup_(std::move(setup)), volume_(setup_.settings.volume), pause_unfocused_(setup_.pause_unfocused) {}

WindowControls::~WindowControls() { finish(); }

void WindowControls::command(WindowCommand command, const platform::Machine& machine) {
  switch (command) {
    case WindowCommand::fullscreen:
      video_.toggle_fullscreen();
      setup_.settings.fullscreen = video_.fullscreen();
      save();
      break;
    case WindowCommand::screenshot:
      screenshot(machine);
      break;
    case WindowCommand::record:
      toggle_recording();
      break;
    case WindowCommand::volume_down:
      set_volume(volume_ - VOLUME_STEP);
      break;
    case WindowCommand::volume_up:
      set_volume(volume_ + VOLUME_STEP);
      break;
    case WindowCommand::mute:
      muted_ = !muted_;
      notice(muted_ ? "muted" : "volume " + std::to_string(volume_) + " %");
      break;
    case WindowCommand::pause:
      paused_by_key_ = !paused_by_key_;
      show_state();
      if (!paused()) notice("running");
      break;
    case WindowCommand::power_cycle:
      break;  // the host's
  }
}

void WindowControls::set_focus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (pause_unfocused_) show_state();
}

std::string WindowControls::titled(const std::string& what) const {
  return std::string(TITLE) + " " + setup_.dash + " " + what;
}

void WindowControls::notice(const std::string& what) {
  video_.set_title(titled(what));
  notice_until_ = Clock::now() + NOTICE_SHOWN;
}

std::string WindowControls::state_title() const {
  if (paused()) return titled("paused");
  if (recording_) return titled("recording");
  return TITLE;
}

void WindowControls::show_state() {
  video_.set_title(state_title());
  notice_until_ = Clock::time_point::max();
}

void WindowControls::update_title(Clock::time_point now) {
  if (now >= notice_until_) show_state();
}

void WindowControls::screenshot(const platform::Machine& machine) {
  std::string error;
  const std::filesystem::path path =
      claim_capture_file(setup_.capture_dir, ".png", std::chrono::system_clock::now(), error);
  if (!path.empty()) {
    // Exactly what a headless run's screenshot holds: the machine's own frame.
    machine.display().render(machine.memory(), frame_);
    if (write_png(path.string(), frame_, error)) {
      notice("screenshot saved");
      return;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);  // the name claimed, now empty
  }
  std::cerr << "bobblekin: no screenshot: " << error << ".\n";
  notice("screenshot failed");
}

void WindowControls::toggle_recording() {
  if (recording_) {
    finish();
    return;
  }
  std::string error;
  const std::filesystem::path path =
      claim_capture_file(setup_.capture_dir, ".wav", std::chrono::system_clock::now(), error);
  if (!path.empty()) {
    auto wav = std::make_unique<WavFile>(path.string(), WindowAudio::SAMPLE_RATE);
    if (wav->open(error)) {
      recording_ = std::move(wav);
      recording_path_ = path;
      show_state();
      return;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::cerr << "bobblekin: no recording: " << error << ".\n";
  notice("recording failed");
}

void WindowControls::finish() {
  if (!recording_) return;
  std::string error;
  const bool written = recording_->finish(error);
  recording_.reset();
  if (written) {
    notice("recording saved");
    return;
  }
  std::error_code ec;
  std::filesystem::remove(recording_path_, ec);
  std::cerr << "bobblekin: the recording is lost: " << error << ".\n";
  notice("recording failed");
}

void WindowControls::record(const std::vector<std::int16_t>& samples) {
  if (recording_) recording_->append(samples);
}

void WindowControls::apply_volume(std::vector<std::int16_t>& samples) const {
  if (muted_) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    return;
  }
  if (volume_ >= 100) return;
  // Lower only, so nothing can overflow.
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(s * volume_ / 100);
}

void WindowControls::set_volume(int volume) {
  volume_ = std::clamp(volume, 0, 100);
  muted_ = false;
  notice("volume " + std::to_string(volume_) + " %");
  if (setup_.settings.volume == volume_) return;
  setup_.settings.volume = volume_;
  save();
}

void WindowControls::save() {
  if (!setup_.settings_path) return;
  std::string error;
  if (save_settings(*setup_.settings_path, setup_.settings, error) || save_failed_) return;
  save_failed_ = true;
  std::cerr << "bobblekin: the settings are not kept: " << error << "; check that folder's permissions.\n";
}

}  // namespace host
