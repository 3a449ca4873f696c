// How much faster than real time the machine and the program run headless.
// Run on purpose: build/bench/bobblekin_bench, or bench/headless_speed.sh for
// these figures with the whole program's.
#include <benchmark/benchmark.h>

#include <string>

#include "host/headless/headless.h"

namespace {

class NoOutputs final : public host::HeadlessOutputs {
 public:
  bool screenshot(const std::string&, const platform::Frame&, std::string&) override { return true; }
  bool video_dump(const std::string&, const std::uint8_t*, std::size_t, std::string&) override { return true; }
  void audio(const std::vector<std::int16_t>& samples) override { samples_ += samples.size(); }
  std::size_t samples_ = 0;
};

// Past the title and the choices to the Program screen.
std::string to_the_program_screen() {
  return "wait 10s\nkey y\nkey n\nwait 50ms\n"
         "key enter\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\nwait 50ms\n"
         "key 2\nwait 50ms\n";
}

// A program of thirty letters typed and run; it is acted out for 25 s. A
// run leaves the line empty, where Enter alone does nothing: each run is
// typed anew.
std::string a_program_typed_and_run() {
  return "key space\ntype WCSFTEWCSFTEWCSFTEWCSFTEWCSFTE\nwait 100ms\nkey enter\nwait 25s\n";
}

// A minute of a child's session: title, choices, a face, then a program of
// thirty letters typed and run twice, tones sounding throughout.
std::string busy_minute() { return to_the_program_screen() + a_program_typed_and_run() + a_program_typed_and_run(); }

// The PCjr's busiest: its three-voice title tune plays for eighty seconds
// from start-up, on under the same program typed and run three times, whose
// tones sound from the beeper over it.
std::string pcjr_busy_session() {
  return to_the_program_screen() + a_program_typed_and_run() + a_program_typed_and_run() + a_program_typed_and_run();
}

// Ten minutes waiting on the Build screen: timer ticks only.
std::string idle_ten_minutes() { return "wait 10s\nkey y\nkey n\nwait 600s\n"; }

platform::MachineConfig pcjr() {
  platform::MachineConfig config;
  config.machine_id = platform::PCJR_MACHINE_ID;
  return config;
}

void run(benchmark::State& state, const std::string& text, const platform::MachineConfig& config, bool audio,
         double virtual_seconds) {
  const auto script = std::get<host::Script>(host::parse_script(text));
  for (auto _ : state) {
    NoOutputs outputs;
    const std::string error = host::run_headless(script, config, outputs, nullptr, audio);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(outputs.samples_);
  }
  state.counters["x_real_time"] =
      benchmark::Counter(virtual_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BusyMinuteWithSound(benchmark::State& state) { run(state, busy_minute(), {}, true, 60.35); }
void BM_BusyMinuteSilent(benchmark::State& state) { run(state, busy_minute(), {}, false, 60.35); }
void BM_PcjrBusySessionWithSound(benchmark::State& state) { run(state, pcjr_busy_session(), pcjr(), true, 85.45); }
void BM_PcjrBusySessionSilent(benchmark::State& state) { run(state, pcjr_busy_session(), pcjr(), false, 85.45); }
void BM_IdleTenMinutes(benchmark::State& state) { run(state, idle_ten_minutes(), {}, false, 610.05); }

BENCHMARK(BM_BusyMinuteWithSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyMinuteSilent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcjrBusySessionWithSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcjrBusySessionSilent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
