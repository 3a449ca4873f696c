// Key streams into a headless machine, through every screen of both
// machines. The input is two bytes of machine choice, then records of three
// bytes (key, modifier, gap; see key_stream.h). The sanitizers catch memory
// and arithmetic faults; the session's watch catches state that must never
// be, whichever keys came.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/key_session.h"
#include "platform/clock.h"
#include "start_up/start_up.h"

namespace {

// Two emulated minutes at most, so an input costs a few milliseconds; with
// sound, whose rendering costs far more, a quarter of a minute: the title
// tune, or a few screens' tones once a key has cut the title short.
constexpr std::uint64_t MOST_CYCLES = 120 * platform::TIMER_HZ;
constexpr std::uint64_t MOST_CYCLES_WITH_SOUND = 15 * platform::TIMER_HZ;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const fuzz::SessionStart start = fuzz::decode_start(data[0], data[1]);
  std::size_t at = 2;
  auto source = [&]() -> std::optional<fuzz::TimedKey> {
    if (size - at < 3) return std::nullopt;
    const fuzz::TimedKey key = fuzz::decode_record(data[at], data[at + 1], data[at + 2]);
    at += 3;
    return key;
  };

  auto machine = std::make_unique<platform::Machine>(start.config);
  std::unique_ptr<fuzz::SoundTap> sound;
  if (start.with_sound) sound = std::make_unique<fuzz::SoundTap>();
  fuzz::KeySession session(source, sound ? MOST_CYCLES_WITH_SOUND : MOST_CYCLES, sound.get());
  machine->power_on();
  machine->attach_host(&session);
  if (sound) sound->attach(*machine);
  bobblekin::run_program(*machine);

  if (!session.fault().empty()) {
    std::fprintf(stderr, "fuzz_keys: %s at cycle %llu after %llu keys\n", session.fault().c_str(),
                 static_cast<unsigned long long>(machine->now()),
                 static_cast<unsigned long long>(session.keys_pressed()));
    std::abort();
  }
  return 0;
}
