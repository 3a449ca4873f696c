#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace host {

// The line that starts a script written for this machine, the options line:
// `# bobblekin --machine pcjr --adapter cga --timer-phase 4321`.
std::string script_options_line(const platform::MachineConfig& config);

// The machine of a line exactly as script_options_line writes it, or none:
// for what this program wrote itself and reads back (a kept session), where
// the page has no command-line parser to read it with.
std::optional<platform::MachineConfig> machine_of_options_line(std::string_view line);

}  // namespace host
