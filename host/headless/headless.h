#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/input/script.h"
#include "host/screen/screen_watch.h"
#include "host/sound/sound_output.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace host {

// Where a headless run's pictures and sound go.
class HeadlessOutputs {
 public:
  virtual ~HeadlessOutputs() = default;
  virtual bool screenshot(const std::string& path, const platform::Frame& frame, std::string& error) = 0;
  virtual bool video_dump(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string& error) = 0;
  virtual void audio(const std::vector<std::int16_t>& samples) = 0;
  // A video of the run takes the screen at every frame of the monitor's 60 Hz.
  virtual bool wants_frames() const { return false; }
  // `unchanged`: the screen is the last frame's again (nothing it is made from changed).
  virtual void video_frame(const platform::Frame&, bool /*unchanged*/) {}
  // Whether an output has failed to write already: the run then stops
  // there, rather than go on making what cannot be kept.
  virtual bool failed() { return false; }
};

// The cycle at which frame `n` of the monitor's 60 Hz is shown: exact, so that
// over any length of run the frames keep in step with the sound.
constexpr std::uint64_t frame_cycle(std::uint64_t n) { return n * platform::TIMER_HZ / 60; }

// Runs a script against a machine: presses its keys and takes its pictures at
// their moments on the virtual clock, and switches the machine off at its end.
class ScriptHost final : public platform::Host {
 public:
  // With a sound output, the machine's sound is rendered as time passes and
  // handed to the outputs.
  // It runs the script where it is, which must outlive it: a long script
  // is not copied.
  ScriptHost(const Script& script, HeadlessOutputs& outputs, SoundOutput* sound);
  std::uint64_t next_host_cycle() override;
  void at_host_cycle(platform::Machine& machine) override;
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const Script& script_;
  std::size_t next_ = 0;
  std::uint64_t script_time_ = 0;
  HeadlessOutputs& outputs_;
  std::string error_;
  platform::Frame frame_;
  SoundOutput* sound_;
  std::vector<std::int16_t> samples_;
  std::uint64_t audio_pulled_ = 0;
  std::uint64_t frames_ = 0;  // the frames handed over so far
  // What the last frame was made from, to hand on a screen that stands still
  // without drawing it again.
  ScreenWatch framed_;  // the screen at the last video frame
  void take_frames(platform::Machine& machine);

  void pull_audio(platform::Machine& machine);
};

// One whole headless run: power on, run the program, and hand the outputs over.
// Returns an empty string, or what went wrong ("line N: ..." for a picture
// that could not be written; "an output failed" when the outputs said so). The sound goes through the
// small speakers' filters unless `raw_sound`.
std::string run_headless(const Script& script, const platform::MachineConfig& config, HeadlessOutputs& outputs,
                         platform::BusObserver* observer, bool with_audio, bool raw_sound = false);

}  // namespace host
