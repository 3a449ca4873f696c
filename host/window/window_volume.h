#pragma once
#include <cstdint>
#include <vector>

namespace host {

// The window's volume and its mute, on the samples going to the sound card
// (never on what is recorded).
class WindowVolume {
 public:
  static constexpr int STEP = 10;  // percent, a volume key's

  explicit WindowVolume(int percent);

  int percent() const { return percent_; }
  bool muted() const { return muted_; }
  // A volume key, `steps` of STEP up (or down, below 0), within 0 to 100%:
  // it unmutes, as turning a knob would.
  void step(int steps);
  void toggle_mute() { muted_ = !muted_; }
  void apply(std::vector<std::int16_t>& samples) const;

 private:
  int percent_;
  bool muted_ = false;
};

}  // namespace host
