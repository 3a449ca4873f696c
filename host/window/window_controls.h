#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/settings/settings.h"
#include "host/window/child_lock.h"
#include "host/window/window_captures.h"
#include "host/window/window_keys.h"
#include "host/window/window_volume.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

class WindowVideo;

// What the window's own keys do that the machine never sees, wired to the
// parts that do it: the captures (WindowCaptures), the volume
// (WindowVolume), pausing, the list of these keys, and what the window says
// about them (window_messages.h), in its title and over the picture. The
// changes that stay between runs (the volume, full screen) are written to
// the settings file as they are made.
class WindowControls {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr const char* TITLE = "bobblekin";
  // How long the window says what a key did.
  static constexpr std::chrono::seconds NOTICE_SHOWN{3};

  struct Setup {
    std::optional<std::filesystem::path> settings_path;  // none: nothing is saved
    Settings settings;                                   // as read from the file
    std::filesystem::path capture_dir;
    bool pause_unfocused = false;
    // Between the name and the notice: an em dash where the title can hold one.
    std::string dash = "-";
    // Where a damaged settings file was moved as the window started: said
    // over the picture once, for a parent who started it from the menu and
    // sees no terminal. Empty for none.
    std::filesystem::path settings_moved_to;
  };
  // How long that is said: long enough to read a file's name.
  static constexpr std::chrono::seconds SETTINGS_NOTICE_SHOWN{10};

  WindowControls(WindowVideo& video, Setup setup);
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  // Every command but the power switch, which is the host's.
  void command(WindowCommand command, const platform::Machine& machine);

  // A machine was switched on as `config` (with its timer phase), its
  // virtual time at `cycle`: a new session, with no keys yet. The first
  // power-on starts the recording asked for by --record (`record_path`,
  // empty for none); false, with the reason, when its file cannot be made.
  bool power_on(const platform::MachineConfig& config, std::uint64_t cycle, const std::string& record_path,
                std::string& error);
  // Over the picture, until the next key: whether to start again on the
  // other machine. answered() takes the question away.
  void ask_machine_switch(bool to_pcjr);
  bool asking() const { return asking_; }
  void answered();
  // The machine chosen in the window, kept in the settings for the next start.
  void keep_machine(bool pcjr);
  // A key handed to the machine at `cycle`, its now() at press_key().
  void pressed(platform::KeyPress key, std::uint64_t cycle);
  // The machine was switched off at `cycle`: its session ends, and the
  // recordings of it are written whole.
  void power_off(std::uint64_t cycle);
  // While a video is made: the first of its frame moments still to come,
  // or max(); and every frame whose moment the machine has reached.
  std::uint64_t next_video_frame() const { return captures_.next_video_frame(); }
  void video_frames(const platform::Machine& machine) { captures_.video_frames(machine); }

  // The machine stands still: paused by the key, or the window out of focus
  // with --pause-unfocused, but never under the child lock: a child left
  // alone with a window that stood still would find nothing working and
  // nobody to start it again.
  bool paused() const { return paused_by_key_ || (pause_unfocused_ && !focused_ && !locked()); }
  void set_focus(bool focused);
  void unpause() { paused_by_key_ = false; show_state(); }
  // Says `what` in the title and over the picture for a few seconds.
  void notice(const std::string& what);
  // Ctrl+F1's list of the window's keys over the picture, until a key
  // closes it.
  bool key_list_shown() const;
  void close_key_list();

  // The machine's sound as it was made, before the volume: into the
  // recording, when one is being made.
  void record(const std::vector<std::int16_t>& samples) { captures_.record(samples); }
  // The volume and the mute, on the samples going to the sound card.
  void apply_volume(std::vector<std::int16_t>& samples) const { volume_.apply(samples); }
  // Ends the sound recording and the video in progress: their files are
  // written whole now.
  void finish() { captures_.finish(); }
  // Whether a recording of this run could not be written (the window then
  // ends with status 1).
  bool lost_a_recording() const { return captures_.lost_a_recording(); }
  // Every file the recordings of this run were saved as, in turn.
  const std::vector<std::filesystem::path>& saved() const { return captures_.saved(); }

  // The child lock (see ChildLock): on at once, the window full screen and
  // holding the keyboard and the pointer, a pause ended; off again only by
  // the grown-up's held keys, which update_title() watches.
  void lock();
  bool locked() const { return lock_.on(); }
  void lock_key_down(std::uint16_t usage, bool labelled_q) { lock_.key_down(usage, labelled_q, Clock::now()); }
  void lock_key_up(std::uint16_t usage) { lock_.key_up(usage, Clock::now()); }
  void lock_keys_let_go() { lock_.all_up(); }
  // A close of the window asked for while locked: refused, and the window
  // says how a grown-up leaves the lock.
  void refuse_close();

  // The moment the title or what is said over the picture is to change (a
  // notice over, the lock's countdown), or Clock::time_point::max().
  Clock::time_point title_due() const { return std::min(notice_until_, lock_.next_change(Clock::now())); }
  // Puts the title back once its notice has been shown long enough; counts
  // down a grown-up's hold on the lock, and lets the lock go at its end.
  void update_title(Clock::time_point now);

 private:
  void step_volume(int steps);
  void save();
  // What the window is doing ("paused", "recording the session"), empty
  // for nothing to say, and the title for it when no notice is shown.
  std::string state_text() const;
  std::string state_title() const;
  // A capture started: its state said as a notice.
  void notice_state();
  std::string titled(const std::string& what) const;
  void show_state();

  WindowVideo& video_;
  Setup setup_;
  WindowVolume volume_;
  bool paused_by_key_ = false;
  bool pause_unfocused_;
  bool focused_ = true;
  bool save_failed_ = false;  // said once
  bool asking_ = false;
  std::string name_ = TITLE;  // the title with the machine named: "bobblekin — PCjr"
  Clock::time_point notice_until_ = Clock::time_point::max();
  ChildLock lock_;
  bool counting_down_ = false;  // the lock's countdown is over the picture
  // Last, so that what it says as the window goes finds the rest still there.
  WindowCaptures captures_;
};

}  // namespace host
