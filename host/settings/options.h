#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

struct Settings;

struct Options {
  bool headless = false;
  std::string script;
  std::string wav;
  std::string trace;
  platform::MachineConfig machine;
  bool timer_phase_given = false;
  int scale = 0;  // 0: as large as fits the desktop
  bool fullscreen = false;
  bool aspect = true;
  bool raw_sound = false;  // no small-speaker filter: the lines as they are
  std::string capture_dir;  // the window's screenshots and recordings; empty: the default folder
  bool pause_unfocused = false;
  bool child_lock = false;  // the window starts locked for a child (or its settings say so)
  // Window: the session from power-on as a headless script, written at the close.
  std::string record;
  // Window: go on from the session kept when the window last closed; or
  // start afresh this once, whatever the settings say.
  bool go_on = false;
  bool fresh = false;
  // Headless: the screen and the sound as a video file (.mp4, .webm or .gif).
  std::string video;

  // Which settings the command line named: those win over the window's
  // settings file, and over a script's options line, for this run.
  struct Given {
    bool machine = false;  // --machine or --machine-id
    bool adapter = false;
    bool scale = false;
    bool fullscreen = false;
    bool aspect = false;
    bool raw_sound = false;
    bool capture_dir = false;
    bool go_on = false;  // --go-on or --fresh
  } given;
};

// Parses the command line. On a fault or --help, `exit_code` says how to end:
// 0 after help, 2 after a fault (its one-line message already printed).
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);

// The machine a script's options line names, each setting only where named.
struct MachineChoice {
  std::optional<std::uint8_t> machine_id;  // from --machine, or --machine-id, which outranks it
  std::optional<platform::Adapter> adapter;
  std::optional<std::uint16_t> timer_phase;
};

// A script's options line, its words after "# bobblekin", read by the same
// parser as the command line with the four options that pick the machine:
// empty, or what is wrong, naming the fix.
std::string parse_machine_words(const std::vector<std::string>& words, MachineChoice& choice);

// The window's run: what the command line left open is taken from the
// settings file.
void apply_settings(Options& options, const Settings& settings);

}  // namespace host
