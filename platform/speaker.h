#pragma once
#include <cstdint>

#include "platform/audio_sink.h"
#include "platform/pit8253.h"

namespace platform {

// The speaker line: timer channel 2's output passed through port 61h bit 1,
// with bit 0 as channel 2's gate. It reports every change of the line, with
// its time, to the audio sink. Edges of a running square wave are produced
// lazily, whenever the line is brought up to date.
class SpeakerLine {
 public:
  void power_on_keeping_sink() {
    AudioSink* sink = sink_;
    *this = SpeakerLine{};
    sink_ = sink;
  }
  void attach(AudioSink* sink) { sink_ = sink; }

  // Reports every edge up to and including `now`.
  void sync(const Pit8253& pit, std::uint64_t now);
  // Call after anything that may change the line at `now` (port 61h, channel 2).
  void changed(const Pit8253& pit, std::uint64_t now);
  void set_data_enabled(bool on) { data_enabled_ = on; }
  bool level() const { return level_; }

  bool operator==(const SpeakerLine&) const = default;

 private:
  bool line_at(const Pit8253& pit, std::uint64_t at) const { return data_enabled_ && pit.output2(at); }
  void report(std::uint64_t at, bool high);

  AudioSink* sink_ = nullptr;
  bool data_enabled_ = false;
  bool level_ = false;
  std::uint64_t synced_ = 0;
};

}  // namespace platform
