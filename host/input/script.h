#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/input/options_line.h"
#include "host/settings/options.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

// One command of a headless script, with the line it came from. What a
// command names is held once, in its Script: a command is a few bytes, so
// that a long script takes little more room than its text.
struct WaitCommand { std::uint64_t cycles; };
// Keys pressed together (`key` gives one, `type` many): `count` of the
// script's `keys` from `first`.
struct KeysCommand { std::uint32_t first; std::uint32_t count; };
// A picture's file: the script's `names[name]`.
struct ScreenshotCommand { std::uint32_t name; };
struct DumpVideoCommand { std::uint32_t name; };
using ScriptAction = std::variant<WaitCommand, KeysCommand, ScreenshotCommand, DumpVideoCommand>;

struct ScriptCommand {
  int line;
  ScriptAction action;
};

// The machine a script was written for, from an options line at its top,
// `# bobblekin --machine pcjr --timer-phase 4321`: what the line leaves out
// is left to the command line. Only what picks the machine may be given there,
// so that a script never writes a file its reader did not name.
using ScriptMachine = MachineChoice;

struct Script {
  ScriptMachine machine;
  // Grown a block at a time, never copied whole: a long script is never
  // held twice over while it is read.
  std::deque<ScriptCommand> commands;
  std::vector<platform::KeyPress> keys;  // every key the commands press, in turn
  std::vector<std::string> names;       // the pictures' files

  std::span<const platform::KeyPress> keys_of(const KeysCommand& k) const { return {keys.data() + k.first, k.count}; }
  const std::string& name_of(const ScreenshotCommand& c) const { return names[c.name]; }
  const std::string& name_of(const DumpVideoCommand& c) const { return names[c.name]; }
};

// A fault in a script: the line and what to write instead.
struct ScriptError {
  int line;
  std::string message;
};

// The longest line a script may have, and the largest script, in bytes: a
// file that is no script (a device that never ends, say) is refused when it
// passes them rather than read for ever.
constexpr std::size_t LONGEST_LINE = 64 * 1024;
constexpr std::uint64_t LARGEST_SCRIPT = 256ull << 20;

// Reads a whole script, line by line; either every line is good or the
// first fault is named.
std::variant<Script, ScriptError> parse_script(std::istream& in);
std::variant<Script, ScriptError> parse_script(const std::string& text);

}  // namespace host
