/*
 * Both calls trim against end_, the count of samples already handed out: make renders ahead on a
 * copy and passes on only what lies beyond it, and drop_made later removes that same stretch from
 * the real sound's output.
 */
#include "host/sound/sound_ahead.h"

#include <algorithm>

namespace host {

std::uint64_t SoundAhead::make(platform::Machine& machine, const SoundOutput& sound, std::uint64_t limit,
                               std::vector<std::int16_t>& out) {
  if (!machine.waiting_for_key()) return machine.now();  // nothing to look ahead through: no copy made
  if (copy_) {
    *copy_ = sound;
  } else {
    copy_ = std::make_unique<SoundOutput>(sound);
  }
  const std::uint64_t made_to = machine.heard_ahead_until(limit, copy_->sink());
  // Read before rendering, which advances the count.
  const std::uint64_t first = copy_->synth().samples_rendered();
  made_.clear();
  copy_->render_until(made_to, made_);
  const std::uint64_t last = first + made_.size();
  if (last > end_) {
    // With first 1000, end_ 1300 and 500 samples made, 300 are skipped and end_ becomes 1500.
    const auto skip = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(end_ > first ? end_ - first : 0, made_.size()));
    out.insert(out.end(), made_.begin() + skip, made_.end());
    end_ = last;
  }
  return made_to;
}

void SoundAhead::drop_made(const SoundOutput& sound, std::vector<std::int16_t>& samples) {
  const std::uint64_t last = sound.synth().samples_rendered();
  const std::uint64_t first = last - samples.size();
  if (end_ > first) {
    const auto handed = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(end_ - first, samples.size()));
    samples.erase(samples.begin(), samples.begin() + handed);
  }
  // Stays put while the real sound is still behind what was handed out ahead.
  end_ = std::max(end_, last);
}

std::uint64_t SoundAhead::cycle_of_sample(std::uint64_t sample) {
  // Sample n is made once n * TIMER_HZ < cycle * SAMPLE_RATE holds for every
  // n before `sample`: the least such cycle.
  if (sample == 0) return 0;
  constexpr std::uint64_t RATE = BandLimitedSynth::SAMPLE_RATE;
  // Splitting off whole seconds keeps the products small; the final 1 makes the bound strict:
  // sample 2 gives 24 + 1 = 25, just past sample 1 at 24.86.
  return (sample - 1) / RATE * platform::TIMER_HZ + (sample - 1) % RATE * platform::TIMER_HZ / RATE + 1;
}

}  // namespace host
