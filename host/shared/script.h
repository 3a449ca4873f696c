#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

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

struct Script {
  std::vector<ScriptCommand> commands;
};

// A fault in a script: the line and what to write instead.
struct ScriptError {
  int line;
  std::string message;
};

// Reads a whole script; either every line is good or the first fault is named.
std::variant<Script, ScriptError> parse_script(const std::string& text);

}  // namespace host
