#pragma once
#include <array>
#include <cstdint>

#include "platform/audio_sink.h"

namespace platform {

// The PCjr's SN76496 sound generator, written at port C0h. It holds three
// 10-bit tone divisors, four 4-bit attenuations (2 dB a step, 15 off) and
// the noise control, and reports every change of a divisor or attenuation to
// the audio sink; the front end makes the square waves from those.
//
// A byte with bit 7 set latches a register (bits 6-5 the channel, bit 4 set
// for its attenuation) and writes its low four bits; a byte with bit 7 clear
// writes to the latched register again: the upper six bits of a divisor, or
// the four bits of an attenuation or of the noise control.
class Sn76496 {
 public:
  static constexpr int CHANNELS = 4;  // three tones and the noise
  static constexpr int NOISE = 3;
  static constexpr std::uint8_t SILENT = 15;

  void power_on_keeping_sink() {
    AudioSink* sink = sink_;
    *this = Sn76496{};
    sink_ = sink;
  }
  void attach(AudioSink* sink) { sink_ = sink; }
  void write(std::uint8_t value, std::uint64_t now);

  std::uint16_t divisor(int channel) const { return divisors_[static_cast<std::size_t>(channel)]; }
  std::uint8_t attenuation(int channel) const { return attenuations_[static_cast<std::size_t>(channel)]; }
  // This program never makes noise: the register is kept for what reads it
  // back, and the front end leaves the noise channel unsounded.
  std::uint8_t noise_control() const { return noise_; }

  bool operator==(const Sn76496&) const = default;

 private:
  void set_divisor(int channel, std::uint16_t value, std::uint64_t now);
  void set_attenuation(int channel, std::uint8_t value, std::uint64_t now);

  AudioSink* sink_ = nullptr;
  std::array<std::uint16_t, 3> divisors_{};
  std::array<std::uint8_t, CHANNELS> attenuations_{SILENT, SILENT, SILENT, SILENT};
  std::uint8_t noise_ = 0;
  int latched_channel_ = 0;
  bool latched_attenuation_ = false;
};

}  // namespace platform
