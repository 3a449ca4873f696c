/*
 * Writes a machine's configuration as the first line of a script, and reads such a line back. The
 * reader takes only the timer's phase from the text; it finds the id and adapter by writing the
 * line for each pair until one is equal. A change to the writer's wording of these is thus
 * followed by the reader, but the phase must stay last under the same option.
 */
#include "host/input/options_line.h"

#include <cstdio>

namespace host {

std::string script_options_line(const platform::MachineConfig& config) {
  char id[8];
  std::snprintf(id, sizeof id, "0x%02X", config.machine_id);
  // The two machines with names never appear by number, so a line giving either one's id as a
  // number is not read back.
  const std::string machine = config.machine_id == platform::PC_MACHINE_ID     ? "--machine pc"
                              : config.machine_id == platform::PCJR_MACHINE_ID ? "--machine pcjr"
                                                                                : std::string("--machine-id ") + id;
  return "# bobblekin " + machine + " --adapter " + (config.adapter == platform::Adapter::mda ? "mda" : "cga") +
         " --timer-phase " + std::to_string(config.timer_phase);
}

std::optional<platform::MachineConfig> machine_of_options_line(std::string_view line) {
  // Every machine there can be is tried against the line: 256 ids, two
  // adapters; the timer's phase is what follows.
  constexpr std::string_view PHASE = " --timer-phase ";
  const std::size_t at = line.rfind(PHASE);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view phase = line.substr(at + PHASE.size());
  unsigned value = 0;
  // Refuses what to_string would not write, such as "007". Five digits at most keep the sum below
  // 100000, so it cannot overflow before the range check: 65535 passes, 65536 does not.
  if (phase.empty() || phase.size() > 5 || (phase.size() > 1 && phase[0] == '0')) return std::nullopt;
  for (const char c : phase) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  platform::MachineConfig config;
  config.timer_phase = static_cast<std::uint16_t>(value);
  for (unsigned id = 0; id < 256; ++id) {
    for (const platform::Adapter adapter : {platform::Adapter::cga, platform::Adapter::mda}) {
      config.machine_id = static_cast<std::uint8_t>(id);
      config.adapter = adapter;
      // The whole line is compared, so an extra space or an option in another order matches no
      // machine.
      if (script_options_line(config) == line) return config;
    }
  }
  return std::nullopt;
}

}  // namespace host
