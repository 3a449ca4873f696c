#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shared/settings.h"
#include "host/shared/wav_file.h"
#include "host/window/window_keys.h"
#include "platform/display.h"

namespace platform { class Machine; }

namespace host {

class WindowVideo;

// What the window's own keys do that the machine never sees: screenshots,
// recording the sound, the volume, pausing, and what the window says about
// them in its title. The changes that stay between runs (the volume, full
// screen) are written to the settings file as they are made.
class WindowControls {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr const char* TITLE = "bobblekin";
  // How long the title says what a key did.
  static constexpr std::chrono::seconds NOTICE_SHOWN{3};
  static constexpr int VOLUME_STEP = 10;  // percent

  struct Setup {
    std::optional<std::filesystem::path> settings_path;  // none: nothing is saved
    Settings settings;                                   // as read from the file
    std::filesystem::path capture_dir;
    bool pause_unfocused = false;
    // Between the name and the notice: an em dash where the title can hold one.
    std::string dash = "-";
  };

  WindowControls(WindowVideo& video, Setup setup);
  ~WindowControls();
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  // Every command but the power switch, which is the host's.
  void command(WindowCommand command, const platform::Machine& machine);

  // The machine stands still: paused by the key, or the window out of focus
  // with --pause-unfocused.
  bool paused() const { return paused_by_key_ || (pause_unfocused_ && !focused_); }
  void set_focus(bool focused);
  void unpause() { paused_by_key_ = false; show_state(); }
  // Shows `what` in the title for a few seconds.
  void notice(const std::string& what);

  // The machine's sound as it was made, before the volume: into the
  // recording, when one is being made.
  void record(const std::vector<std::int16_t>& samples);
  // The volume and the mute, on the samples going to the sound card.
  void apply_volume(std::vector<std::int16_t>& samples) const;
  // Ends a recording in progress: the file is written whole now.
  void finish();

  // The moment the title is to change back, or Clock::time_point::max().
  Clock::time_point title_due() const { return notice_until_; }
  // Puts the title back once its notice has been shown long enough.
  void update_title(Clock::time_point now);

 private:
  void screenshot(const platform::Machine& machine);
  void toggle_recording();
  void set_volume(int volume);
  void save();
  // The title for the state the window is in, when no notice is shown.
  std::string state_title() const;
  std::string titled(const std::string& what) const;
  void show_state();

  WindowVideo& video_;
  Setup setup_;
  int volume_;
  bool muted_ = false;
  bool paused_by_key_ = false;
  bool pause_unfocused_;
  bool focused_ = true;
  bool save_failed_ = false;  // said once
  std::unique_ptr<WavFile> recording_;
  std::filesystem::path recording_path_;
  platform::Frame frame_;
  Clock::time_point notice_until_ = Clock::time_point::max();
};

}  // namespace host
