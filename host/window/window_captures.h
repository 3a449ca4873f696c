#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/files/video_file.h"
#include "host/files/wav_file.h"
#include "host/input/session_recorder.h"
#include "host/screen/screen_watch.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

// What the window's capture keys make, each into a new file of the captures
// folder: a screenshot, a recording of the sound, a video, a recording of
// the session. The window says what they do through `Voice`.
class WindowCaptures {
 public:
  struct Voice {
    std::function<void(const std::string&)> say;  // a message shown for a few seconds
    std::function<void()> started;               // a capture began: the window says what it records
  };

  WindowCaptures(std::filesystem::path capture_dir, Voice voice);
  ~WindowCaptures();
  WindowCaptures(const WindowCaptures&) = delete;
  WindowCaptures& operator=(const WindowCaptures&) = delete;

  void screenshot(const platform::Machine& machine);
  // Each starts its capture, or ends it and writes its file whole.
  void toggle_sound();
  void toggle_video(const platform::Machine& machine);
  void toggle_session(const platform::Machine& machine);

  bool recording_sound() const { return sound_ != nullptr; }
  bool recording_video() const { return video_ != nullptr; }
  bool recording_session() const { return session_ != nullptr; }

  // A machine was switched on as `config` (with its timer phase), its
  // virtual time at `cycle`: a new session, with no keys yet. The first
  // power-on starts the recording asked for by --record (`record_path`,
  // empty for none); false, with the reason, when its file cannot be made.
  bool power_on(const platform::MachineConfig& config, std::uint64_t cycle, const std::string& record_path,
                std::string& error);
  // A key handed to the machine at `cycle`.
  void pressed(platform::KeyPress key, std::uint64_t cycle);
  // The machine was switched off at `cycle`: its session ends, and the
  // recordings of it are written whole.
  void power_off(std::uint64_t cycle);

  // The machine's sound as it was made, before the volume.
  void record(const std::vector<std::int16_t>& samples);
  // While a video is made: the first of its frame moments still to come,
  // or max(); and every frame whose moment the machine has reached.
  std::uint64_t next_video_frame() const;
  void video_frames(const platform::Machine& machine);

  // Ends the sound recording and the video in progress: their files are
  // written whole now.
  void finish();
  // Whether a recording of this run could not be written.
  bool lost_a_recording() const { return lost_; }
  // Every file the recordings of this run were saved as, in turn.
  const std::vector<std::filesystem::path>& saved() const { return saved_; }

 private:
  // Claims a new file in the captures folder and hands it to
  // start(path, error); if it cannot be started, the claimed name is let go
  // and the person told that `what` failed. True once started.
  template <typename Start>
  bool start_capture(std::string_view extension, const std::string& what, Start&& start);
  // Finishes a recording into its file and says how it went; one that could
  // not be written leaves nothing under its name and is lost.
  template <typename File>
  void finish_capture(std::unique_ptr<File>& file, const std::string& what);
  bool stop_session(SessionRecorder& recorder, std::uint64_t cycle);

  std::filesystem::path capture_dir_;
  Voice voice_;
  bool lost_ = false;
  std::vector<std::filesystem::path> saved_;
  std::unique_ptr<WavFile> sound_;
  platform::Frame frame_;

  // The session since the machine was last switched on: every key with its
  // cycle, kept always, so that a recording started later still begins at
  // the power-on and replays exactly.
  platform::MachineConfig config_;
  std::vector<std::pair<std::uint64_t, platform::KeyPress>> keys_;
  bool powered_on_before_ = false;
  std::unique_ptr<SessionRecorder> given_session_;  // --record FILE: the first power-on's session
  std::unique_ptr<SessionRecorder> session_;        // Ctrl+Shift+F6's

  std::unique_ptr<VideoFile> video_;
  std::uint64_t video_from_ = 0;        // the cycle of frame 0, in this power-on
  std::uint64_t video_frames_ = 0;      // taken since video_from_
  bool video_sound_from_next_ = false;  // the sound handed on next was made before the video began
  ScreenWatch framed_;                  // the screen at the last video frame
  platform::Frame video_frame_;
};

}  // namespace host
