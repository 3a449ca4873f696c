// How long going on takes: a kept session of an hour, and of ten, of a
// child's busy play replayed to its last cycle with nothing shown or heard,
// each key's screen checked on the way, as the window and the page do at
// start. Run on purpose: build/bench/bobblekin_bench --benchmark_filter=Replay
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/input/going_on.h"
#include "host/input/kept_session.h"
#include "host/input/pc_keyboard.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"

namespace {

using host::KeptSession;

platform::KeyPress key(char c) { return *host::key_for_character(c); }

// The keys of `hours` of play, at their cycles: past the title and the
// questions, then round after round of a face changed feature by feature,
// a program of twelve letters written and acted out, and back to Build.
std::vector<std::pair<std::uint64_t, platform::KeyPress>> busy_play(double hours) {
  std::vector<std::pair<std::uint64_t, platform::KeyPress>> keys;
  double t = 3;
  const auto press = [&](double after, char c) {
    t += after;
    keys.emplace_back(platform::cycles_from_seconds(t), key(c));
  };
  press(0, ' ');
  press(0.2, 'y');
  press(0.1, 'n');
  while (t < hours * 3600) {
    for (int feature = 0; feature < 5; ++feature) {
      press(0.8, '\r');
      press(0.6, ' ');
      press(0.6, '\r');
      press(0.5, ' ');
    }
    press(1, '2');
    press(0.5, ' ');
    for (const char c : std::string("WCSFTE-SWCSF")) press(0.35, c);
    press(0.5, '\r');
    press(20, '1');
    press(3, ' ');
  }
  return keys;
}

// Plays the keys as a child does and keeps them, each with its screen.
class Keeper final : public platform::Host {
 public:
  explicit Keeper(const std::vector<std::pair<std::uint64_t, platform::KeyPress>>& plan) : plan_(plan) {}
  std::uint64_t next_host_cycle() override { return next_ < plan_.size() ? plan_[next_].first : 0; }
  void at_host_cycle(platform::Machine& machine) override {
    if (next_ == plan_.size()) {
      kept.end = machine.now();
      machine.switch_off();
      return;
    }
    for (; next_ < plan_.size() && plan_[next_].first <= machine.now(); ++next_) {
      kept.keys.push_back({machine.now(), plan_[next_].second, host::screen_check(machine)});
      machine.press_key(plan_[next_].second);
    }
  }
  KeptSession kept;

 private:
  const std::vector<std::pair<std::uint64_t, platform::KeyPress>>& plan_;
  std::size_t next_ = 0;
};

KeptSession kept_play(double hours) {
  const auto plan = busy_play(hours);
  Keeper keeper(plan);
  const auto machine = std::make_unique<platform::Machine>(platform::MachineConfig{});
  machine->power_on();
  machine->attach_host(&keeper);
  bobblekin::run_program(*machine);
  keeper.kept.config = machine->config();
  return keeper.kept;
}

// Takes the machine over and switches it off at once.
class SwitchOff final : public platform::Host {
 public:
  std::uint64_t next_host_cycle() override { return 0; }
  void at_host_cycle(platform::Machine& machine) override { machine.switch_off(); }
};

void BM_ReplayKeptSession(benchmark::State& state) {
  const double hours = static_cast<double>(state.range(0));
  static std::vector<std::pair<int, KeptSession>> made;
  const KeptSession* kept = nullptr;
  for (const auto& [h, k] : made)
    if (h == state.range(0)) kept = &k;
  if (!kept) kept = &made.emplace_back(static_cast<int>(state.range(0)), kept_play(hours)).second;
  bool diverged = false;
  for (auto _ : state) {
    SwitchOff live;
    host::GoingOn going(*kept, live, [](platform::Machine&) {});
    const auto machine = std::make_unique<platform::Machine>(kept->config);
    machine->power_on();
    machine->attach_host(&going);
    bobblekin::run_program(*machine);
    diverged |= going.diverged();
  }
  if (diverged) state.SkipWithError("the replay went another way");
  state.counters["keys"] = static_cast<double>(kept->keys.size());
  state.counters["x_real_time"] =
      benchmark::Counter(hours * 3600 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayKeptSession)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
