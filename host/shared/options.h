#pragma once
#include <optional>
#include <string>

#include "platform/machine.h"

namespace host {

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
  // Headless: the screen and the sound as a video file (.mp4, .webm or .gif).
  std::string video;
  // Which of the machine's settings the command line gave; a script's
  // options line may give the others.
  bool machine_given = false;  // --machine or --machine-id
  bool adapter_given = false;
};

// Parses the command line. On a fault or --help, `exit_code` says how to end:
// 0 after help, 2 after a fault (its one-line message already printed).
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);

}  // namespace host
