#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/sound/sound_output.h"
#include "platform/machine.h"

namespace host {

// Sound made ahead of the wall clock while the foreground waits for a key, so
// that a front end can hand its device a long stretch at once and sleep,
// rather than top it up every few milliseconds.
//
// While the foreground waits for a key nothing but the interrupts runs, and
// they do the same on the same state: the machine hears them ahead on a copy
// of the front end's sound (Machine::heard_ahead_until), and the samples that
// copy makes are the very samples the front end's own sound makes when the
// machine gets there, unless a key comes first. So the front end hands out
// what is made ahead, and later drops what its own sound makes again up to
// the end of it. A key cuts what was made ahead where it is taken: the
// device forgets what it holds from there on, and the machine, caught up to
// that cycle, goes on with the key.
//
// Samples are counted from the first the front end's sound ever made (see
// BandLimitedSynth::samples_rendered).
class SoundAhead {
 public:
  // Makes ahead, as far as `limit` or the first interrupt that changes the
  // screen, and appends to `out` what is new beyond end(). Returns the cycle
  // made up to: the front end should be woken before the device plays it.
  std::uint64_t make(platform::Machine& machine, const SoundOutput& sound, std::uint64_t limit,
                     std::vector<std::int16_t>& out);
  // `samples` were just made by the front end's own sound, ending with its
  // samples_rendered(), and are to be handed out: those already handed out
  // ahead are removed.
  void drop_made(const SoundOutput& sound, std::vector<std::int16_t>& samples);
  // The first sample not yet handed out, made ahead or not.
  std::uint64_t end() const { return end_; }
  // Whether what was handed out reaches past what `sound` has made.
  bool ahead_of(const SoundOutput& sound) const { return end_ > sound.synth().samples_rendered(); }
  // The sound since `sample` will not be heard (a key is taken there): what
  // was handed out from there on is forgotten. `sample` must not be before
  // what `sound` has made.
  void cut(std::uint64_t sample) { end_ = sample; }
  // Where a key is cut: `margin` samples past `playing`, the sample the
  // device plays, so that it has surely not played it by then; never before
  // `made`, what the front end's own sound has made (or is about to), nor
  // past what was handed out.
  std::uint64_t key_cut(std::uint64_t made, std::uint64_t playing, std::uint64_t margin) const {
    return std::min(std::max(made, end_), std::max(made, playing + margin));
  }
  // Nothing was handed out past what `sound` has made (the front end starts).
  void forget(const SoundOutput& sound) { end_ = sound.synth().samples_rendered(); }
  // The device's queue was cleared with `waiting` samples in it: those were
  // not heard, and what `sound` makes of them again may be handed out anew;
  // what was handed out before them was heard, and is not handed out twice.
  void cleared(const SoundOutput& sound, std::uint64_t waiting) {
    end_ = std::max(sound.synth().samples_rendered(), end_ - std::min(waiting, end_));
  }

  // The first cycle at which every sample before `sample` has been made.
  static std::uint64_t cycle_of_sample(std::uint64_t sample);

 private:
  std::uint64_t end_ = 0;
  std::unique_ptr<SoundOutput> copy_;  // kept, so that its buffers are made once
  std::vector<std::int16_t> made_;
};

}  // namespace host
