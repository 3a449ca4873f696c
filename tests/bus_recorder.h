#pragma once
// Keeps what a machine's buses show: every port output and every timer
// interrupt, in the order they came.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/headless/trace_line.h"
#include "platform/machine.h"

namespace test {

struct TraceLine {
  std::uint64_t cycle;
  bool irq;
  std::uint16_t port;
  std::uint8_t value;
};

struct Out {
  std::uint64_t cycle;
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const Out&) const = default;
};

class BusRecorder final : public platform::BusObserver {
 public:
  // Attach it to a machine yourself, or let it attach for its lifetime.
  BusRecorder() = default;
  explicit BusRecorder(platform::Machine& machine) : machine_(&machine) { machine.attach_observer(this); }
  ~BusRecorder() override {
    if (machine_) machine_->attach_observer(nullptr);
  }
  BusRecorder(const BusRecorder&) = delete;
  BusRecorder& operator=(const BusRecorder&) = delete;

  void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) override {
    lines.push_back({cycle, false, port, value});
  }
  void irq(std::uint64_t cycle, int) override { lines.push_back({cycle, true, 0, 0}); }

  // The outputs to these ports (to any, if none is named), their cycles
  // counted from `since`.
  std::vector<Out> outs(std::initializer_list<std::uint16_t> ports = {}, std::uint64_t since = 0) const {
    std::vector<Out> r;
    for (const TraceLine& t : lines) {
      if (t.irq) continue;
      bool wanted = ports.size() == 0;
      for (const std::uint16_t p : ports) wanted = wanted || p == t.port;
      if (wanted) r.push_back({t.cycle - since, t.port, t.value});
    }
    return r;
  }
  std::vector<std::uint64_t> irqs() const {
    std::vector<std::uint64_t> r;
    for (const TraceLine& t : lines)
      if (t.irq) r.push_back(t.cycle);
    return r;
  }
  // As a headless run's --trace file has it.
  std::string trace_text() const {
    std::string text;
    for (const TraceLine& t : lines) {
      char line[host::TRACE_LINE_ROOM];
      const int n = t.irq ? host::trace_irq_line(line, t.cycle, 0) : host::trace_out_line(line, t.cycle, t.port, t.value);
      text.append(line, static_cast<std::size_t>(n));
    }
    return text;
  }
  void clear() { lines.clear(); }

  std::vector<TraceLine> lines;

 private:
  platform::Machine* machine_ = nullptr;
};

}  // namespace test
