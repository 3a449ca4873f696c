#include "host/window/window_captures.h"

#include <chrono>
#include <iostream>
#include <limits>

#include "host/files/capture_names.h"
#include "host/files/image_files.h"
#include "host/sound/band_limited_synth.h"
#include "host/window/window_messages.h"

namespace host {

namespace {

// A capture's file as its message names it: within the captures folder.
std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

}  // namespace

WindowCaptures::WindowCaptures(std::filesystem::path capture_dir, Voice voice)
    : capture_dir_(std::move(capture_dir)), voice_(std::move(voice)) {}

WindowCaptures::~WindowCaptures() {
  finish();
  // A machine still on when the window goes: its sessions end with their last key.
  if (given_session_) stop_session(*given_session_, keys_.empty() ? 0 : keys_.back().first);
  if (session_) stop_session(*session_, keys_.empty() ? 0 : keys_.back().first);
}

template <typename Start>
bool WindowCaptures::start_capture(std::string_view extension, const std::string& what, Start&& start) {
  std::string error;
  const std::filesystem::path path = capture_path(capture_dir_, extension, std::chrono::system_clock::now(), error);
  if (!path.empty() && start(path, error)) return true;
  std::cerr << message(Message::not_started, {what, error});
  voice_.say(message(Message::failed, {what}));
  return false;
}

template <typename File>
void WindowCaptures::finish_capture(std::unique_ptr<File>& file, const std::string& what) {
  if (!file) return;
  std::string error;
  const bool written = file->finish(error);
  const std::filesystem::path name = file->path();  // the name taken
  file.reset();
  if (written) {
    saved_.push_back(name);
    voice_.say(message(Message::saved_as, {what, file_name(name)}));
    return;
  }
  std::cerr << message(Message::lost, {what, error});
  voice_.say(message(Message::failed, {what}));
  lost_ = true;
}

void WindowCaptures::screenshot(const platform::Machine& machine) {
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
  if (!saved.empty()) voice_.say(message(Message::saved_as, {"screenshot", file_name(saved)}));
}

void WindowCaptures::toggle_sound() {
  if (sound_) {
    finish_capture(sound_, "recording");
    return;
  }
  start_capture(".wav", "recording", [&](const std::filesystem::path& path, std::string& error) {
    auto wav = std::make_unique<WavFile>(path.string(), BandLimitedSynth::SAMPLE_RATE, 0, OutputFile::Naming::new_name);
    if (!wav->open(error)) return false;
    sound_ = std::move(wav);
    voice_.started();
    return true;
  });
}

void WindowCaptures::finish() {
  finish_capture(sound_, "recording");
  finish_capture(video_, "video");
}

void WindowCaptures::record(const std::vector<std::int16_t>& samples) {
  if (sound_) sound_->append(samples);
  if (!video_) return;
  // A video started at this host moment: what was rendered now was made
  // before its first frame.
  if (video_sound_from_next_) {
    video_sound_from_next_ = false;
    return;
  }
  video_->audio(samples);
}

bool WindowCaptures::power_on(const platform::MachineConfig& config, std::uint64_t cycle,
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

void WindowCaptures::pressed(platform::KeyPress key, std::uint64_t cycle) {
  keys_.emplace_back(cycle, key);
  if (given_session_) given_session_->press(key, cycle);
  if (session_) session_->press(key, cycle);
}

void WindowCaptures::power_off(std::uint64_t cycle) {
  // --record keeps the first power-on's session only: the next one would
  // need a script of its own.
  if (given_session_) {
    stop_session(*given_session_, cycle);
    given_session_.reset();
  }
  if (session_) {
    if (stop_session(*session_, cycle))
      voice_.say(message(Message::saved_as, {"session", file_name(session_->path())}));
    session_.reset();
  }
}

bool WindowCaptures::stop_session(SessionRecorder& recorder, std::uint64_t cycle) {
  std::string error;
  if (recorder.stop(cycle, error)) {
    saved_.push_back(recorder.path());
    return true;
  }
  std::cerr << message(Message::session_lost, {recorder.path(), error});
  voice_.say(message(Message::failed, {"session recording"}));
  lost_ = true;
  return false;
}

void WindowCaptures::toggle_session(const platform::Machine& machine) {
  if (session_) {
    const bool saved = stop_session(*session_, machine.now());
    const std::filesystem::path path = session_->path();
    session_.reset();
    if (saved) voice_.say(message(Message::saved_as, {"session", file_name(path)}));
    return;
  }
  start_capture(".txt", "session recording", [&](const std::filesystem::path& path, std::string& error) {
    auto recorder = std::make_unique<SessionRecorder>(path.string(), config_, OutputFile::Naming::new_name);
    if (!recorder->open(error)) return false;
    // From the power-on: the keys so far, at their cycles.
    for (const auto& [cycle, key] : keys_) recorder->press(key, cycle);
    session_ = std::move(recorder);
    voice_.started();
    return true;
  });
}

void WindowCaptures::toggle_video(const platform::Machine& machine) {
  if (video_) {
    finish_capture(video_, "video");
    return;
  }
  start_capture(".mp4", "video", [&](const std::filesystem::path& path, std::string& error) {
    auto video = std::make_unique<VideoFile>(path.string(), OutputFile::Naming::new_name);
    if (!video->open(error)) return false;
    video_ = std::move(video);
    video_from_ = machine.now();
    video_frames_ = 0;
    framed_.forget();
    video_sound_from_next_ = true;
    video_frames(machine);  // frame 0: the screen as it is now
    voice_.started();
    return true;
  });
}

std::uint64_t WindowCaptures::next_video_frame() const {
  if (!video_) return std::numeric_limits<std::uint64_t>::max();
  return video_from_ + video_frames_ * platform::TIMER_HZ / VideoFile::FRAME_RATE;
}

void WindowCaptures::video_frames(const platform::Machine& machine) {
  if (!video_ || next_video_frame() > machine.now()) return;
  // The picture is drawn again only when the screen's memory or the
  // adapter's registers changed: a still screen costs a comparison.
  const bool unchanged = !framed_.changed(machine);
  if (!unchanged) {
    machine.display().render(machine.memory(), video_frame_);
    framed_.take(machine);
  }
  for (bool again = unchanged; next_video_frame() <= machine.now(); again = true, ++video_frames_)
    video_->frame(video_frame_, again);
}

}  // namespace host
