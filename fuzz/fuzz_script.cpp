// Arbitrary bytes as a headless script. Besides the sanitizers' faults, what
// the parser hands back must be self-consistent: it names lines that exist,
// in order, and every command it accepted carries what running it needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <variant>

#include "host/input/script.h"

namespace {

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "fuzz_script: %s (line %d)\n", what, line);
  std::abort();
}

int line_count(const std::string& text) {
  const auto newlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

void check_script(const host::Script& script, int lines) {
  int previous = 0;
  for (const host::ScriptCommand& command : script.commands) {
    // One command a line, so lines strictly increase.
    if (command.line <= previous || command.line > lines) fail("command on a line out of order or beyond the text", command.line);
    previous = command.line;
    if (const auto* keys = std::get_if<host::KeysCommand>(&command.action)) {
      if (keys->count == 0 || keys->first + keys->count > script.keys.size())
        fail("a key command with no keys, or keys beyond the script's", command.line);
    } else if (const auto* shot = std::get_if<host::ScreenshotCommand>(&command.action)) {
      // Blanks round a name are its own only when the line quoted it.
      if (shot->name >= script.names.size() || script.name_of(*shot).empty())
        fail("a screenshot path empty or not the script's", command.line);
    } else if (const auto* dump = std::get_if<host::DumpVideoCommand>(&command.action)) {
      if (dump->name >= script.names.size() || script.name_of(*dump).empty())
        fail("a dump path empty or not the script's", command.line);
    } else if (const auto* wait = std::get_if<host::WaitCommand>(&command.action)) {
      // Any accepted wait reads back the same when written in cycles.
      const auto again = host::parse_script("wait " + std::to_string(wait->cycles) + "cycles\n");
      const auto* s = std::get_if<host::Script>(&again);
      if (!s || s->commands.size() != 1 || std::get<host::WaitCommand>(s->commands[0].action).cycles != wait->cycles)
        fail("a wait that does not read back in cycles", command.line);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = line_count(text);
  const auto result = host::parse_script(text);
  if (const auto* error = std::get_if<host::ScriptError>(&result)) {
    if (error->line < 1 || error->line > lines) fail("an error on a line the text does not have", error->line);
    if (error->message.empty()) fail("an error without a message", error->line);
  } else {
    check_script(std::get<host::Script>(result), lines);
  }
  return 0;
}
