#include "host/window/window_controls.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "host/files/capture_names.h"
#include "host/files/image_files.h"
#include "host/settings/help_text.h"
#include "host/window/window_audio.h"
#include "host/window/window_video.h"
#include "platform/machine.h"

namespace host {

namespace {

// The message of a file saved: what it holds and its name in the captures folder.
std::string saved_as(const std::string& what, const std::filesystem::path& path) {
  return what + " saved as " + path.filename().string();
}

}  // namespace

WindowControls::WindowControls(WindowVideo& video, Setup setup)
    : video_(video), setup_(std::move(setup)), volume_(setup_.settings.volume), pause_unfocused_(setup_.pause_unfocused) {}

WindowControls::~WindowControls() {
  finish();
  // A machine still on when the controls go: its sessions end with their last key.
  if (given_session_) stop_session(*given_session_, keys_.empty() ? 0 : keys_.back().first);
  if (session_) stop_session(*session_, keys_.empty() ? 0 : keys_.back().first);
}

namespace {

// The band's message: the title's, begun in capitals, and in the band's
// own font, which has plain ASCII only.
std::string band_text(const std::string& what) {
  std::string text;
  for (const char c : what) text += (static_cast<unsigned char>(c) < 0x80) ? c : '-';
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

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
  lines.push_back(line);
  return lines;
}

}  // namespace

void WindowControls::command(WindowCommand command, const platform::Machine& machine) {
  switch (command) {
    case WindowCommand::key_list:
      video_.set_panel(key_list_lines());
      break;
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
    case WindowCommand::video:
      toggle_video(machine);
      break;
    case WindowCommand::session:
      toggle_session(machine);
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
  video_.set_band(band_text(what));
  notice_until_ = Clock::now() + NOTICE_SHOWN;
}

void WindowControls::close_key_list() { video_.set_panel({}); }

bool WindowControls::key_list_shown() const { return video_.panel_shown(); }

std::string WindowControls::state_title() const {
  const std::string what = state_text();
  return what.empty() ? TITLE : titled(what);
}

std::string WindowControls::state_text() const {
  if (paused()) return "paused";
  // What is being recorded, in the order of the keys; the sound alone is
  // plain "recording".
  std::vector<std::string> what;
  if (video_file_) what.emplace_back("a video");
  if (session_) what.emplace_back("the session");
  if (recording_ && what.empty()) return "recording";
  if (recording_) what.insert(what.begin(), "the sound");
  if (what.empty()) return "";
  std::string text = "recording " + what.front();
  for (std::size_t i = 1; i < what.size(); ++i) text += (i + 1 == what.size() ? " and " : ", ") + what[i];
  return text;
}

void WindowControls::show_state() {
  video_.set_title(state_title());
  // A pause stays said over the picture for as long as it lasts.
  video_.set_band(paused() ? band_text(state_text()) : "");
  notice_until_ = Clock::time_point::max();
}

void WindowControls::notice_state() {
  if (const std::string what = state_text(); !what.empty()) notice(what);
  else show_state();
}

void WindowControls::update_title(Clock::time_point now) {
  if (now >= notice_until_) show_state();
}

template <typename Start>
bool WindowControls::start_capture(std::string_view extension, const std::string& what, Start&& start) {
  std::string error;
  const std::filesystem::path path = capture_path(setup_.capture_dir, extension, std::chrono::system_clock::now(), error);
  if (!path.empty() && start(path, error)) return true;
  std::cerr << "bobblekin: no " << what << ": " << error << ".\n";
  notice(what + " failed");
  return false;
}

void WindowControls::screenshot(const platform::Machine& machine) {
  std::filesystem::path saved;
  start_capture(".png", "screenshot", [&](const std::filesystem::path& path, std::string& error) {
    // Exactly what a headless run's screenshot holds: the machine's own
    // frame, without what the window says over it.
    machine.display().render(machine.memory(), frame_);
    std::string taken;
    if (!write_png(path.string(), frame_, error, OutputFile::Naming::new_name, &taken)) return false;
    saved = taken;
    return true;
  });
  if (!saved.empty()) notice(saved_as("screenshot", saved));
}

void WindowControls::toggle_recording() {
  if (recording_) {
    finish_sound();
    return;
  }
  start_capture(".wav", "recording", [&](const std::filesystem::path& path, std::string& error) {
    auto wav = std::make_unique<WavFile>(path.string(), WindowAudio::SAMPLE_RATE, 0, OutputFile::Naming::new_name);
    if (!wav->open(error)) return false;
    recording_ = std::move(wav);
    notice_state();
    return true;
  });
}

void WindowControls::finish() {
  finish_sound();
  finish_video();
}

namespace {

// Finishes a recording into its file and says how it went; one that could
// not be written leaves nothing under its name, one written is added to
// `saved`. False when it is lost.
template <typename File, typename Notice>
bool finish_capture(std::unique_ptr<File>& file, const std::string& what, Notice&& notice,
                    std::vector<std::filesystem::path>& saved) {
  if (!file) return true;
  std::string error;
  const bool written = file->finish(error);
  const std::filesystem::path name = file->path();  // the name taken
  file.reset();
  if (written) {
    saved.push_back(name);
    notice(saved_as(what, name));
    return true;
  }
  std::cerr << "bobblekin: the " << what << " is lost: " << error << ".\n";
  notice(what + " failed");
  return false;
}

}  // namespace

void WindowControls::finish_sound() {
  if (!finish_capture(recording_, "recording", [this](const std::string& n) { notice(n); }, saved_)) lost_ = true;
}

void WindowControls::record(const std::vector<std::int16_t>& samples) {
  if (recording_) recording_->append(samples);
  if (!video_file_) return;
  // A video started at this host moment: what was rendered now was made
  // before its first frame.
  if (video_sound_from_next_) {
    video_sound_from_next_ = false;
    return;
  }
  video_file_->audio(samples);
}

bool WindowControls::power_on(const platform::MachineConfig& config, std::uint64_t cycle,
                              const std::string& record_path, std::string& error) {
  config_ = config;
  keys_.clear();
  // A video goes on over the power switch, its frames now at this machine's moments.
  video_from_ = cycle;
  video_frames_ = 0;
  framed_.forget();
  video_sound_from_next_ = false;
  const bool first = !powered_on_before_;
  powered_on_before_ = true;
  if (!first || record_path.empty()) return true;
  auto recorder = std::make_unique<SessionRecorder>(record_path, config);
  if (!recorder->open(error)) return false;
  given_session_ = std::move(recorder);
  return true;
}

void WindowControls::pressed(platform::KeyPress key, std::uint64_t cycle) {
  keys_.emplace_back(cycle, key);
  if (given_session_) given_session_->press(key, cycle);
  if (session_) session_->press(key, cycle);
}

void WindowControls::power_off(std::uint64_t cycle) {
  // --record keeps the first power-on's session only: the next one would
  // need a script of its own.
  if (given_session_) {
    stop_session(*given_session_, cycle);
    given_session_.reset();
  }
  if (session_) {
    if (stop_session(*session_, cycle)) notice(saved_as("session", session_->path()));
    session_.reset();
  }
}

bool WindowControls::stop_session(SessionRecorder& recorder, std::uint64_t cycle) {
  std::string error;
  if (recorder.stop(cycle, error)) {
    saved_.push_back(recorder.path());
    return true;
  }
  std::cerr << "bobblekin: the session recording " << recorder.path() << " is lost: " << error << ".\n";
  notice("session recording failed");
  lost_ = true;
  return false;
}

void WindowControls::toggle_session(const platform::Machine& machine) {
  if (session_) {
    const bool saved = stop_session(*session_, machine.now());
    const std::filesystem::path path = session_->path();
    session_.reset();
    if (saved) notice(saved_as("session", path));
    return;
  }
  start_capture(".txt", "session recording", [&](const std::filesystem::path& path, std::string& error) {
    auto recorder = std::make_unique<SessionRecorder>(path.string(), config_, OutputFile::Naming::new_name);
    if (!recorder->open(error)) return false;
    // From the power-on: the keys so far, at their cycles.
    for (const auto& [cycle, key] : keys_) recorder->press(key, cycle);
    session_ = std::move(recorder);
    notice_state();
    return true;
  });
}

void WindowControls::toggle_video(const platform::Machine& machine) {
  if (video_file_) {
    finish_video();
    return;
  }
  start_capture(".mp4", "video", [&](const std::filesystem::path& path, std::string& error) {
    auto video = std::make_unique<VideoFile>(path.string(), OutputFile::Naming::new_name);
    if (!video->open(error)) return false;
    video_file_ = std::move(video);
    video_from_ = machine.now();
    video_frames_ = 0;
    framed_.forget();
    video_sound_from_next_ = true;
    video_frames(machine);  // frame 0: the screen as it is now
    notice_state();
    return true;
  });
}

std::uint64_t WindowControls::next_video_frame() const {
  if (!video_file_) return std::numeric_limits<std::uint64_t>::max();
  return video_from_ + video_frames_ * platform::TIMER_HZ / VideoFile::FRAME_RATE;
}

void WindowControls::video_frames(const platform::Machine& machine) {
  if (!video_file_ || next_video_frame() > machine.now()) return;
  // The picture is drawn again only when the screen's memory or the
  // adapter's registers changed: a still screen costs a comparison.
  const bool unchanged = !framed_.changed(machine);
  if (!unchanged) {
    machine.display().render(machine.memory(), video_frame_);
    framed_.take(machine);
  }
  for (bool again = unchanged; next_video_frame() <= machine.now(); again = true, ++video_frames_)
    video_file_->frame(video_frame_, again);
}

void WindowControls::finish_video() {
  if (!finish_capture(video_file_, "video", [this](const std::string& n) { notice(n); }, saved_)) lost_ = true;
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
