#pragma once
#include <cstdint>

namespace host {

// The timing of one of the sound generator's tone channels. Its counter runs
// down at the chip's clock and toggles the output each time it has counted
// 16 x divisor clocks; it picks up a new divisor only as it reloads, so a
// change of note lands on the running wave's next edge, as on the chip.
// Times are in chip clocks, three to a timer cycle, so every edge is exact.
class ChipVoice {
 public:
  static constexpr std::uint64_t half_period(std::uint16_t divisor) {
    return 16u * static_cast<std::uint64_t>(divisor == 0 ? 1024 : divisor);
  }

  void set_divisor(std::uint16_t divisor) { divisor_ = divisor; }
  bool high() const { return high_; }

  // Toggles through every edge before `until`, telling `edge(clock, high)`
  // of each when `audible`; unheard, it only keeps its phase, in one step.
  template <typename Edge>
  void run_until(std::uint64_t until, bool audible, Edge&& edge) {
    if (next_edge_ >= until) return;
    const std::uint64_t half = half_period(divisor_);
    if (!audible) {
      const std::uint64_t edges = (until - next_edge_ + half - 1) / half;
      if (edges & 1) high_ = !high_;
      next_edge_ += edges * half;
      return;
    }
    for (; next_edge_ < until; next_edge_ += half) {
      high_ = !high_;
      edge(next_edge_, high_);
    }
  }

 private:
  std::uint16_t divisor_ = 0;
  bool high_ = false;
  std::uint64_t next_edge_ = half_period(0);  // counting down the power-on divisor
};

}  // namespace host
