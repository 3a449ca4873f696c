#pragma once
#include <cstdint>

namespace platform {

// Which ways out for sound a machine has. The PC drives its one speaker
// from the speaker line. The PCjr has two: its internal beeper, always on
// the speaker line, and the audio output to the monitor's or television's
// speaker, which sounds whatever port 61h bits 5 and 6 select.
enum class SoundOutlets { pc_speaker, pcjr };

// What the PCjr's audio output carries.
enum class AudioSource { speaker_line, sound_chip, nothing };

// Where the sound devices report what their outputs do. Devices make no
// samples; a front end turns these timed changes into sound. Reports come in
// order of time. Only the speaker line is required: a sink that ignores the
// rest hears the PC.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Which machine's sound this is; said when the sink is attached.
  virtual void outlets(SoundOutlets) {}
  // The speaker cone's drive changed to `high` at `cycle`.
  virtual void speaker_level(std::uint64_t cycle, bool high) = 0;
  // The PCjr's audio output now carries `source`.
  virtual void audio_source(std::uint64_t, AudioSource) {}
  // A sound-chip channel (0-2 tone, 3 noise) took a new 10-bit divisor or
  // 4-bit attenuation. The chip's own clock is exactly three timer cycles.
  virtual void chip_divisor(std::uint64_t, int /*channel*/, std::uint16_t) {}
  virtual void chip_attenuation(std::uint64_t, int /*channel*/, std::uint8_t) {}
};

}  // namespace platform
