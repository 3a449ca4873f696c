#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound/chip_voice.h"
#include "host/sound/heard_steps.h"
#include "platform/audio_sink.h"
#include "platform/clock.h"

namespace host {

// Turns the machine's timed sound changes into 48 kHz mono samples. The
// changes drive two buses: SPEAKER, the speaker line (the PC's speaker, the
// PCjr's beeper), and AUDIO_OUT, the PCjr's audio output: the speaker line,
// the sound generator's three tone channels or nothing, as port 61h selects.
// The square waves of the tone channels are made here, from the divisors and
// attenuations the chip reports, with their edges at exact chip-clock times.
// Each bus is heard by an Ear: at a gain, raw or through a loudspeaker, and
// the output is what the ears hear together.
//
// Every change is drawn as a band-limited step, interpolated between
// neighbouring tabulated phases so that an edge lands at its true time to
// far better than a cycle, and as its ear hears it (see HeardSteps): the
// filter is applied to the step once, not to every sample. What a step
// draws is summed into a ring buffer; the filters' ringing after the steps
// is carried, for each ear, by one small state run a block at a time.
// A 15 Hz high-pass in every ear takes away any DC, so a speaker left high
// fades to silence, and once it has faded below a millionth of a unit the
// output is exact zeros. What the ears hear together passes the output
// limiter (see PeakLimiter) before it is rounded to 16 bits.
//
// Latency: each step is centred LATENCY_SAMPLES (16) samples after the edge,
// so output sample n shows the sound as it was at sample time n - 16
// (a third of a millisecond).
//
// Deterministic (the same reports give the same samples, however they are
// sliced into calls) and allocation-free per step, as long as render_until
// keeps within RING_SAMPLES (about a third of a second) of the steps being
// reported; a caller that lags further is still served correctly, from a
// queue that grows as needed.
class BandLimitedSynth final : public platform::AudioSink {
 public:
  static constexpr int SAMPLE_RATE = HeardSteps::SAMPLE_RATE;
  static constexpr int LATENCY_SAMPLES = HeardSteps::HALF_WIDTH;
  // The swing of one speaker step in output units. A square wave peaks around
  // -6 dBFS (a little higher for the lowest notes, whose long halves the
  // high-pass tilts). The largest excursion any pattern can make, a pulse
  // about one 20 kHz half-cycle long after a rest, is 1.18 times this with
  // the kernel's ringing: -0.6 dBFS, so nothing clips.
  static constexpr int STEP_HEIGHT = 26000;
  // A tone channel's swing at attenuation 0: three of them at once swing the
  // audio output as far as the speaker line does, so whatever port 61h
  // selects, that bus stays within one STEP_HEIGHT.
  static constexpr int CHIP_FULL_STEP = STEP_HEIGHT / 3;
  // Steps are placed in chip clocks: the sound generator runs at exactly
  // three times the timer's clock.
  static constexpr std::uint64_t CHIP_CLOCKS_PER_CYCLE = 3;

  enum Bus : std::size_t { SPEAKER = 0, AUDIO_OUT = 1, BUSES = 2 };
  // How a bus is heard: at `gain` (0: not at all), raw or through a speaker.
  struct Ear {
    double gain = 0;
    std::optional<SpeakerModel> speaker;
    bool operator==(const Ear&) const = default;
  };
  using Ears = std::array<Ear, BUSES>;

  // Hears the SPEAKER bus alone, raw, at its own level: the speaker line.
  BandLimitedSynth() : BandLimitedSynth(Ears{Ear{1.0, std::nullopt}, Ear{}}) {}
  explicit BandLimitedSynth(const Ears& ears);
  // Hears with other ears from now on. Whatever still rings in the old ones
  // is let go; the samples go on being counted from where they were.
  void listen(const Ears& ears);

  // The swing of a tone channel at an attenuation: 2 dB less a step, none at 15.
  static int chip_step(int attenuation);

  // Reports come in order of time. One reported for a time whose samples have
  // already been rendered is drawn at the earliest sample still to come.
  void outlets(platform::SoundOutlets outlets) override;
  void speaker_level(std::uint64_t cycle, bool high) override;
  void audio_source(std::uint64_t cycle, platform::AudioSource source) override;
  void chip_divisor(std::uint64_t cycle, int channel, std::uint16_t divisor) override;
  void chip_attenuation(std::uint64_t cycle, int channel, std::uint8_t attenuation) override;

  // Appends every sample whose time is before `cycle` (sample n is at
  // n * 1193182 / 48000 cycles), once all changes before `cycle` have been
  // reported: what the ears hear, rounded to 16 bits.
  void render_until(std::uint64_t cycle, std::vector<std::int16_t>& out);
  // How many samples lie before `cycle` from the start: the n with
  // n * 1193182 < cycle * 48000.
  static std::uint64_t samples_before(std::uint64_t cycle);
  // How many samples render_until(cycle, ...) would hand out.
  std::uint64_t samples_due(std::uint64_t cycle) const;

  // How far ahead of the next sample to be rendered steps may be drawn
  // before samples are finished early: about a third of a second.
  static constexpr std::size_t RING_SAMPLES = 1u << 14;
  static constexpr std::size_t RING_BLOCKS = RING_SAMPLES / HeardSteps::BLOCK;

  // Samples handed out so far.
  std::uint64_t samples_rendered() const { return emitted_; }
  // For a synthesizer that begins with a machine already running (one
  // replayed in silence): its first sample is the first at or after `cycle`,
  // as if all before had been rendered as silence. Only before any report
  // but outlets() and any sample.
  void start_at(std::uint64_t cycle);

 private:
  static constexpr int BLOCK = HeardSteps::BLOCK;
  static constexpr int ORDER = HeardSteps::ORDER;
  static constexpr int VOICES = 3;
  using State = std::array<double, ORDER>;

  // One bus as its ear hears it.
  struct Listener {
    bool heard = false;
    // Made at the first step drawn: a run that makes no sound, or none on
    // this bus, never works out its table.
    const HeardSteps* steps = nullptr;
    double gain = 0;
    // The ringing of the steps already past their drawn samples: its last
    // ORDER values before the block that holds the next sample, oldest first.
    State tail{};
    std::uint64_t joins_until = 0;  // the last block boundary where a drawn step joins the tail
    // What steps add to the tail at each block boundary, by block number.
    std::vector<State> added;
  };

  // A step of `heights` on the buses at `clock` (chip clocks, three a cycle).
  void add_step(std::uint64_t clock, std::int64_t speaker_height, std::int64_t audio_out_height);
  void draw(Listener& listener, std::size_t phase, double weight, double height, std::uint64_t first);
  // The ear's first step: its table, and room for what its steps add.
  [[gnu::cold, gnu::noinline]] void start_hearing(Listener& listener);
  // Draws the tone channels' edges before `clock`.
  void run_voices_until(std::uint64_t clock);
  // What the audio output carries, in output units.
  std::int64_t audio_out_level() const;
  // Applies a change of what feeds the audio output as a step of its level.
  template <typename Change>
  void change_audio_out(std::uint64_t clock, Change&& change);
  bool routed(platform::AudioSource source) const {
    return outlets_ == platform::SoundOutlets::pcjr && source_ == source;
  }
  // Finishes the next `count` samples into `out`.
  void make(std::size_t count, std::int16_t* out);
  // Carries what steps drew past the ring's end to its start (see ring_).
  void wrap_ring();

  // What the steps draw, indexed by sample modulo RING_SAMPLES, with
  // HeardSteps::ROW more entries, so that a step is always drawn in one
  // stretch; what lands past the end is carried to the start as the first
  // samples wrap round (see wrap_ring).
  std::vector<double> ring_;
  Ears ears_;
  std::array<Listener, BUSES> listeners_;
  std::vector<std::int16_t> pending_;  // finished samples not yet handed out
  std::size_t pending_read_ = 0;
  std::uint64_t next_ = 0;          // first sample not yet computed
  std::uint64_t emitted_ = 0;       // first sample not yet handed out

  platform::SoundOutlets outlets_ = platform::SoundOutlets::pc_speaker;
  platform::AudioSource source_ = platform::AudioSource::speaker_line;
  bool high_ = false;
  std::array<ChipVoice, VOICES> voices_{};
  std::uint64_t voices_until_ = 0;  // chip clock the voices have been run to
  std::array<std::uint8_t, VOICES> attenuations_{15, 15, 15};
};

}  // namespace host
