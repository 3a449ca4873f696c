#include "platform/speaker.h"

namespace platform {

void SpeakerLine::report(std::uint64_t at, bool high) {
  if (high == level_) return;
  level_ = high;
  if (sink_) sink_->speaker_level(at, high);
}

void SpeakerLine::sync(const Pit8253& pit, std::uint64_t now) {
  if (data_enabled_ && !sink_) {
    // Nobody listens: only where the line ends up matters, not how it got there.
    level_ = pit.output2(now);
  } else if (data_enabled_) {
    for (std::uint64_t t = pit.next_edge2(synced_); t <= now; t = pit.next_edge2(t)) report(t, pit.output2(t));
  }
  synced_ = now;
}

void SpeakerLine::changed(const Pit8253& pit, std::uint64_t now) {
  synced_ = now;
  report(now, line_at(pit, now));
}

}  // namespace platform
