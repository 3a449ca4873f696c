#pragma once
// EBU R 128 figures of 48 kHz mono 16-bit sound, measured by libebur128:
// what the tests hold the levels to and what the bench reports.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct Loudness {
  double integrated;   // LUFS, gated, over the whole stretch
  double short_term;   // LUFS, the loudest 3 s (sliding, every 100 ms)
  double true_peak;    // dBTP, 4x oversampled
};

// The figures of samples [from, to) of `audio`.
Loudness loudness_of(const std::vector<std::int16_t>& audio, std::size_t from, std::size_t to);
inline Loudness loudness_of(const std::vector<std::int16_t>& audio) { return loudness_of(audio, 0, audio.size()); }

}  // namespace tools
