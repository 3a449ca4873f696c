#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/keyboard.h"

namespace host {

// One command of a headless script, with the line it came from.
struct WaitCommand { std::uint64_t cycles; };
struct KeysCommand { std::vector<platform::KeyPress> keys; };  // `key` gives one, `type` many
struct ScreenshotCommand { std::string path; };
struct DumpVideoCommand { std::string path; };
using ScriptAction = std::variant<WaitCommand, KeysCommand, ScreenshotCommand, DumpVideoCommand>;

struct ScriptCommand {
  int line;
  ScriptAction action;
};

// The machine a script was written for, from an options line at its top,
// `# bobblekin --machine pcjr --timer-phase 4321`: what the line leaves out
// is left to the command line. Only what picks the machine may be given there,
// so that a script never writes a file its reader did not name.
struct ScriptMachine {
  std::optional<std::uint8_t> machine_id;  // from --machine, or --machine-id, which outranks it
  std::optional<platform::Adapter> adapter;
  std::optional<std::uint16_t> timer_phase;
};

struct Script {
  ScriptMachine machine;
  std::vector<ScriptCommand> commands;
};

// A fault in a script: the line and what to write instead.
struct ScriptError {
  int line;
  std::string message;
};

// The line that starts a script written for this machine, the options line.
std::string script_options_line(const platform::MachineConfig& config);

// Reads a whole script; either every line is good or the first fault is named.
std::variant<Script, ScriptError> parse_script(const std::string& text);

}  // namespace host
