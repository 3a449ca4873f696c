/*
 * Drives a whole run through two calls: next_host_cycle names the earliest moment at which
 * something is due, and at_host_cycle then does what is due, in the order sound, frames, script
 * commands. Script time and the frame count advance by their own sums, not from the machine's
 * clock, so a call that comes late adds no drift. run_headless ties the host to a machine and
 * collects the last of the sound.
 */
#include "host/headless/headless.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "start_up/start_up.h"

namespace host {

namespace {
// Sound is rendered at least this often while a long wait passes, so that it
// streams out instead of piling up.
constexpr std::uint64_t AUDIO_PULL_CYCLES = platform::TIMER_HZ / 10;
}  // namespace

ScriptHost::ScriptHost(const Script& script, HeadlessOutputs& outputs, SoundOutput* sound)
    : script_(script), outputs_(outputs), sound_(sound) {}

std::uint64_t ScriptHost::next_host_cycle() {
  std::uint64_t next = script_time_;
  // Counted from the last pull, whatever caused it: when a command or a frame comes sooner, the
  // tenth of a second starts anew there.
  if (sound_) next = std::min(next, audio_pulled_ + AUDIO_PULL_CYCLES);
  if (outputs_.wants_frames()) next = std::min(next, frame_cycle(frames_));
  return next;
}

void ScriptHost::pull_audio(platform::Machine& machine) {
  if (!sound_) return;
  machine.sync_audio();
  sound_->render_until(machine.now(), samples_);
  outputs_.audio(samples_);
  samples_.clear();
  audio_pulled_ = machine.now();
}

void ScriptHost::at_host_cycle(platform::Machine& machine) {
  pull_audio(machine);
  if (outputs_.failed()) {
    error_ = "an output failed";
    machine.switch_off();
    return;
  }
  if (outputs_.wants_frames() && frame_cycle(frames_) <= machine.now()) take_frames(machine);
  while (script_time_ <= machine.now()) {
    // Reached only once script_time_ has come, so a wait at the script's end is run out before the
    // switch-off. A picture that failed on the pass before also stops the run here, ahead of the
    // next command.
    if (next_ == script_.commands.size() || failed()) {
      machine.switch_off();
      return;
    }
    const int line = script_.commands[next_].line;
    const ScriptAction& action = script_.commands[next_++].action;
    if (const auto* wait = std::get_if<WaitCommand>(&action)) {
      script_time_ += wait->cycles;
    } else if (const auto* keys = std::get_if<KeysCommand>(&action)) {
      for (const platform::KeyPress& key : script_.keys_of(*keys)) machine.press_key(key);
    } else if (const auto* shot = std::get_if<ScreenshotCommand>(&action)) {
      machine.display().render(machine.memory(), frame_);
      if (!outputs_.screenshot(script_.name_of(*shot), frame_, error_)) error_ = "line " + std::to_string(line) + ": " + error_;
    } else if (const auto* dump = std::get_if<DumpVideoCommand>(&action)) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(machine.memory().video_buffer());
      if (!outputs_.video_dump(script_.name_of(*dump), bytes, platform::Memory::CGA_SIZE, error_))
        error_ = "line " + std::to_string(line) + ": " + error_;
    }
  }
}

void ScriptHost::take_frames(platform::Machine& machine) {
  // Frame 0 is drawn in any case, as there is no earlier picture to hold on.
  const bool unchanged = frames_ > 0 && !framed_.changed(machine);
  if (!unchanged) {
    machine.display().render(machine.memory(), frame_);
    framed_.take(machine);
  }
  // Only the first frame due can be new: if 5, 6 and 7 are due after a change, 5 goes out with
  // false, 6 and 7 with true.
  for (bool again = unchanged; frame_cycle(frames_) <= machine.now(); again = true, ++frames_)
    outputs_.video_frame(frame_, again);
}

std::string run_headless(const Script& script, const platform::MachineConfig& config, HeadlessOutputs& outputs,
                         platform::BusObserver* observer, bool with_audio, bool raw_sound) {
  // Over 1 MiB with its memory: on the heap, so that a run fits a small stack.
  const auto owned = std::make_unique<platform::Machine>(config);
  platform::Machine& machine = *owned;
  SoundOutput sound(raw_sound);
  ScriptHost host(script, outputs, with_audio ? &sound : nullptr);
  machine.power_on();
  machine.attach_host(&host);
  machine.attach_observer(observer);
  if (with_audio) machine.attach_audio(&sound.sink());
  bobblekin::run_program(machine);
  // The program may return with sound made since the last pull still to be rendered.
  if (with_audio) {
    std::vector<std::int16_t> rest;
    machine.sync_audio();
    sound.render_until(machine.now(), rest);
    outputs.audio(rest);
  }
  return host.error();
}

}  // namespace host
