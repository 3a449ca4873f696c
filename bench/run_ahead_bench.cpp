// What one look ahead costs the machine, where the window and the page look
// ahead: at the first question, which waits for a key while the title tune
// plays on. Run on purpose: build/bench/bobblekin_bench --benchmark_filter=LookAhead
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/machine.h"
#include "start_up/start_up.h"

namespace {

// Hears nothing: the figures are the machine's own.
class Deaf final : public platform::AudioSink {
 public:
  void outlets(platform::SoundOutlets) override {}
  void speaker_level(std::uint64_t, bool) override {}
  void audio_source(std::uint64_t, platform::AudioSource) override {}
  void chip_divisor(std::uint64_t, int, std::uint16_t) override {}
  void chip_attenuation(std::uint64_t, int, std::uint8_t) override {}
};

// Presses Space at one second, past the title; at two, with the question
// waiting, times the look ahead over and over, then switches off.
class Timing final : public platform::Host {
 public:
  Timing(benchmark::State& state, bool heard) : state_(state), heard_(heard) {}
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& m) override {
    if (m.now() == platform::TIMER_HZ) m.press_key({' ', 0x39});
    next_ = m.now() + 1193;
    if (m.now() < 2 * platform::TIMER_HZ || !m.waiting_for_key()) return;
    Deaf deaf;
    for (auto _ : state_) {
      benchmark::DoNotOptimize(heard_ ? m.heard_ahead_until(m.now() + platform::TIMER_HZ / 4, deaf)
                                      : m.unchanged_until(m.now() + platform::TIMER_HZ));
    }
    timed = true;
    m.switch_off();
  }
  bool timed = false;

 private:
  benchmark::State& state_;
  bool heard_;
  std::uint64_t next_ = 0;
};

void look_ahead(benchmark::State& state, std::uint8_t machine_id, bool heard) {
  platform::Machine machine({machine_id});
  Timing timing(state, heard);
  machine.power_on();
  machine.attach_host(&timing);
  bobblekin::run_program(machine);
  if (!timing.timed) state.SkipWithError("the question never waited for a key");
}

void BM_LookAheadUnchangedPc(benchmark::State& s) { look_ahead(s, platform::PC_MACHINE_ID, false); }
void BM_LookAheadUnchangedPcjr(benchmark::State& s) { look_ahead(s, platform::PCJR_MACHINE_ID, false); }
void BM_LookAheadHeardPc(benchmark::State& s) { look_ahead(s, platform::PC_MACHINE_ID, true); }
void BM_LookAheadHeardPcjr(benchmark::State& s) { look_ahead(s, platform::PCJR_MACHINE_ID, true); }

BENCHMARK(BM_LookAheadUnchangedPc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookAheadUnchangedPcjr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookAheadHeardPc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookAheadHeardPcjr)->Unit(benchmark::kMicrosecond);

}  // namespace
