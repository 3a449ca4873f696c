// A long session of random keys on each machine, with the title tune and all
// later sound rendered, under the same watch as the key fuzzer. It fails on
// any broken invariant, and when resident memory grows over the run: a
// program that runs for a day in a shop window must not creep.
//
//   bobblekin_soak [HOURS [SEED]]     (24 emulated hours by default)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "fuzz/key_session.h"
#include "platform/clock.h"
#include "start_up/start_up.h"

namespace {

constexpr std::uint64_t HOUR = 3600 * platform::TIMER_HZ;
// Growth beyond this over a run is a leak, not the allocator's slack.
constexpr long MOST_GROWTH_KIB = 4096;

// A field of /proc/self/status in KiB: VmRSS now, VmHWM the peak so far.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  long value = 0;
  while (status >> name) {
    if (name == field + ":") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

struct Figures {
  double hours = 0;
  double wall_seconds = 0;
  std::uint64_t keys = 0;
  std::uint64_t samples = 0;
  long rss_settled_kib = -1;  // once start-up and the first screens have allocated all they keep
  long rss_highest_kib = -1;  // of the samples taken every emulated hour (every tenth of a shorter run)
  long rss_end_kib = -1;
  std::size_t dispatch_depths = 0;
  std::string fault;
};

Figures soak(const platform::MachineConfig& config, double hours, std::uint64_t seed) {
  Figures f;
  std::mt19937_64 random(seed);
  auto machine = std::make_unique<platform::Machine>(config);
  fuzz::SoundTap sound;
  const auto end = static_cast<std::uint64_t>(hours * static_cast<double>(HOUR));
  const std::uint64_t settled = std::min(HOUR, end / 10);
  std::uint64_t next_sample = settled;
  auto source = [&]() -> std::optional<fuzz::TimedKey> {
    if (machine->now() >= next_sample) {
      const long rss = status_kib("VmRSS");
      if (f.rss_settled_kib < 0) f.rss_settled_kib = rss;
      f.rss_highest_kib = std::max(f.rss_highest_kib, rss);
      next_sample += settled;
    }
    // Mostly typing and watching, now and then a long idle, as a child does.
    const auto bits = random();
    const auto key = static_cast<std::uint8_t>(bits);
    const auto modifier = static_cast<std::uint8_t>(bits >> 8);
    auto gap = static_cast<std::uint8_t>((bits >> 16) % 0xC0);
    if ((bits >> 32) % 16 == 0) gap = static_cast<std::uint8_t>(0xC0 | (bits >> 40));
    return fuzz::decode_record(key, modifier, gap);
  };
  fuzz::KeySession session(source, end, &sound);

  const auto began = std::chrono::steady_clock::now();
  machine->power_on();
  machine->attach_host(&session);
  sound.attach(*machine);
  bobblekin::run_program(*machine);
  f.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  f.hours = static_cast<double>(machine->now()) / static_cast<double>(HOUR);
  f.keys = session.keys_pressed();
  f.samples = sound.samples();
  f.rss_end_kib = status_kib("VmRSS");
  f.rss_highest_kib = std::max(f.rss_highest_kib, f.rss_end_kib);
  f.dispatch_depths = session.watch().dispatch_depths();
  f.fault = session.fault();
  if (f.fault.empty() && machine->now() < end) f.fault = "the program stopped before the time was up";
  if (f.fault.empty() && f.rss_settled_kib >= 0 && f.rss_highest_kib - f.rss_settled_kib > MOST_GROWTH_KIB)
    f.fault = "resident memory grew by " + std::to_string(f.rss_highest_kib - f.rss_settled_kib) + " KiB";
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const double hours = argc > 1 ? std::atof(argv[1]) : 24.0;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 1984;
  if (!(hours > 0)) {
    std::fprintf(stderr, "usage: bobblekin_soak [HOURS [SEED]]\n");
    return 2;
  }
  std::printf("soak: %.2f emulated hours on each machine, seed %llu; peak resident at start %ld KiB\n", hours,
              static_cast<unsigned long long>(seed), status_kib("VmHWM"));
  bool ok = true;
  for (const bool pcjr : {false, true}) {
    platform::MachineConfig config;
    config.machine_id = pcjr ? platform::PCJR_MACHINE_ID : platform::PC_MACHINE_ID;
    const Figures f = soak(config, hours, seed + pcjr);
    std::printf(
        "soak %-4s: %.2f emulated hours in %.1f s wall (%.0fx real time), %llu keys, %llu samples, "
        "%zu dispatch depths; resident %ld KiB after the first hour (or tenth), at most %ld KiB, %ld KiB at end: %s\n",
        pcjr ? "PCjr" : "PC", f.hours, f.wall_seconds, f.hours * 3600 / f.wall_seconds,
        static_cast<unsigned long long>(f.keys), static_cast<unsigned long long>(f.samples), f.dispatch_depths,
        f.rss_settled_kib, f.rss_highest_kib, f.rss_end_kib, f.fault.empty() ? "ok" : f.fault.c_str());
    std::fflush(stdout);
    ok = ok && f.fault.empty();
  }
  std::printf("soak: peak resident at end %ld KiB\n", status_kib("VmHWM"));
  return ok ? 0 : 1;
}
