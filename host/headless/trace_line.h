#pragma once
#include <cstdint>
#include <cstdio>

namespace host {

// The lines of a headless run's trace: one for every port output,
// "<cycle> out <port> <value>" in lower-case hexadecimal, and one for every
// timer interrupt, "<cycle> irq <n>". Each returns the line's length.
inline constexpr std::size_t TRACE_LINE_ROOM = 48;

inline int trace_out_line(char (&line)[TRACE_LINE_ROOM], std::uint64_t cycle, std::uint16_t port, std::uint8_t value) {
  return std::snprintf(line, sizeof line, "%llu out %x %x\n", static_cast<unsigned long long>(cycle), port, value);
}

inline int trace_irq_line(char (&line)[TRACE_LINE_ROOM], std::uint64_t cycle, int irq) {
  return std::snprintf(line, sizeof line, "%llu irq %d\n", static_cast<unsigned long long>(cycle), irq);
}

}  // namespace host
