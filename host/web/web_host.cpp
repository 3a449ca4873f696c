#include "host/web/web_host.h"

#include <algorithm>

#include <emscripten.h>

#include "host/input/pc_keyboard.h"

// The page's side of the front end lives in web_front.js; these are the calls
// across. Each reads or hands over plain numbers and memory of the module.

// The next key the page queued: its USB usage in the low 16 bits, then Shift,
// Ctrl, Caps Lock and Num Lock as bits 16 to 19; -1 when none waits.
EM_JS(int, web_next_key, (), { return Module.front.nextKey(); });
// The character the page's layout typed with the key web_next_key gave last
// (a Unicode code point), 0 for none (a dead key, Enter, an arrow).
EM_JS(int, web_key_character, (), { return Module.front.keyCharacter(); });
// Whether WebAudio runs (after the first click or key) and is not muted.
EM_JS(int, web_audio_live, (), { return Module.front.audioLive() ? 1 : 0; });
// Microseconds of sound queued ahead of what WebAudio is playing.
EM_JS(double, web_audio_queued_us, (), { return Module.front.audioQueuedUs(); });
// Hands samples to the worklet; `end` counts the samples ever made up to
// just after the last of them, so that the worklet knows which each is. With
// `ask_below` (a count of samples) it asks for more once it holds less.
EM_JS(void, web_audio_queue, (const std::int16_t* samples, int count, double end, int ask_below), {
  Module.front.audioQueue(HEAP16.subarray(samples >> 1, (samples >> 1) + count), end, ask_below);
});
// The sample the worklet plays now, as counted for web_audio_queue.
EM_JS(double, web_audio_playing, (), { return Module.front.audioPlaying(); });
// The worklet drops what it holds from `sample` on.
EM_JS(void, web_audio_cut, (double sample), { Module.front.audioCut(sample); });
// Whether a key waits to be taken.
EM_JS(int, web_key_waiting, (), { return Module.front.keyWaiting() ? 1 : 0; });
// The least the worklet had waiting after any block it played since last
// asked, in microseconds; -1 if it has not said since.
EM_JS(double, web_audio_lowest_us, (), { return Module.front.audioLowestUs(); });
// Drops what is queued; with `close`, lets the audio clock stop until the next sound.
EM_JS(void, web_audio_rest, (int close), { Module.front.audioRest(close !== 0); });
EM_JS(void, web_draw, (const std::uint32_t* rgba, int width, int height), {
  Module.front.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// Gives the thread to the browser for `ms` milliseconds, less if a key comes.
// Returns 1 if a key ended the wait.
EM_JS(int, web_wait, (double ms), {
  return Asyncify.handleSleep(function(wakeUp) { Module.front.wait(ms, wakeUp); });
});

namespace host {

namespace {
std::uint32_t rgba_of(std::uint32_t rgb) {
  // The canvas takes bytes R, G, B, A: little-endian 0xAABBGGRR.
  return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::uint64_t cycles_in(std::chrono::microseconds span) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 0)) * platform::TIMER_HZ / 1'000'000;
}
}  // namespace

WebHost::WebHost(SoundOutput& sound) : sound_(sound) {
  samples_.reserve(4096);
  starting_.reserve(static_cast<std::size_t>(START_QUEUED.count() * 48) + 4096);
}

void WebHost::start(std::uint64_t cycle) {
  pacer_.start(cycle, Clock::now());
  next_ = cycle;
  silent_since_ = cycle;
  in_step_.hold(cycle);
  last_yield_ = Clock::now();
}

void WebHost::at_host_cycle(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  const Clock::time_point wall = Clock::now();
  if (made_ahead_) {
    follow_output(wall);
  } else {
    pacer_.catch_up(now, wall);
  }
  // Silence waiting in the output's queue would only hold the key's sound
  // back: the output rests, and the sound wakes it with nothing ahead.
  const auto only_silence_waits = [&] {
    return playing_ && starting_.empty() &&
           std::chrono::microseconds(static_cast<std::int64_t>(web_audio_queued_us())) <=
               std::chrono::microseconds(silent_tail_ * 1'000'000 / 48000);
  };
  if (made_ahead_ && web_key_waiting()) {
    // What the machine made again since it last woke was handed out ahead:
    // dropped first, so that a rest does not hand it out once more.
    feed_audio(machine);
    if (made_ahead_ && only_silence_waits()) rest_audio(false);
    if (made_ahead_ && !cut_for_key(machine)) return;  // on to the key's cycle first
  }
  if (take_keys(machine)) {
    follow_up_until_ = now + KEY_FOLLOW_UP_CYCLES;
    if (only_silence_waits()) rest_audio(false);
  }
  feed_audio(machine);
  if (playing_ && starting_.empty() && now >= follow_up_until_ && !web_key_waiting()) make_ahead(machine);
  const Clock::time_point redraw_by = update_video(machine, wall);
  wait_until_moment(now, next_moment(machine, redraw_by));
}

void WebHost::follow_output(Clock::time_point wall) {
  // While the output plays what was made ahead, the machine's place is the
  // sample the output plays: the wall clock is tied to it afresh at every
  // waking, so that what the machine shows comes as it is heard.
  const auto playing = static_cast<std::uint64_t>(web_audio_playing());
  pacer_.start(SoundAhead::cycle_of_sample(playing), wall + WallClockPacer::LEAD);
}

bool WebHost::cut_for_key(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  if (!key_cut_planned_) {
    // The key is taken where the output will surely not have played when
    // the cut reaches it, and never before what the machine has made.
    const std::uint64_t made = sound_.synth().samples_rendered() + sound_.synth().samples_due(now);
    const auto playing = static_cast<std::uint64_t>(web_audio_playing());
    key_sample_ = ahead_.key_cut(made, playing, static_cast<std::uint64_t>(KEY_CUT_MARGIN.count() * 48));
    key_cycle_ = std::max(now, SoundAhead::cycle_of_sample(key_sample_));
    key_cut_planned_ = true;
  }
  feed_audio(machine);  // before the key's sample: made ahead already, and dropped
  if (!made_ahead_) return true;  // the output was stopped meanwhile: nothing to cut
  if (now < key_cycle_) {
    next_ = key_cycle_;  // no waiting: the output is already playing towards it
    return false;
  }
  key_cut_planned_ = false;
  ahead_.cut(key_sample_);
  web_audio_cut(static_cast<double>(key_sample_));
  made_ahead_ = false;
  silent_tail_ = 0;  // not known, and a rest would need it to be silence
  // Back in step from here: the machine makes at once past the key's sample
  // what a woken output starts with, and keeps that far ahead, so that the
  // output, which still plays the cut's margin meanwhile, does not run dry
  // in its bursts; keeping in step takes away what is more than it needs.
  pacer_.start(now, Clock::now() - START_QUEUED + WallClockPacer::LEAD);
  in_step_.restart(now);
  settled_at_ = now + SETTLE_CYCLES;
  return true;
}

void WebHost::make_ahead(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  const std::uint64_t made = sound_.synth().samples_rendered();
  // Still held by the output: a waking for the screen, a redraw or a key
  // adds nothing until the worklet asks for more.
  const auto ask_below = static_cast<std::uint64_t>(ASK_BELOW.count() * 48);
  if (made_ahead_ && now < ahead_to_ && ahead_.end() > made + ask_below + ask_below / 4) return;
  const std::uint64_t handed = ahead_.end();
  samples_.clear();
  const std::uint64_t made_to = ahead_.make(machine, sound_, now + AHEAD_CYCLES, samples_);
  if (!made_ahead_ && made_to < now + LEAST_AHEAD_CYCLES) {
    ahead_.cut(handed);  // in step after all: none of it was handed out
    samples_.clear();
    return;
  }
  if (made_to <= now) return;
  made_ahead_ = true;
  ahead_to_ = made_to;
  queue_audio(samples_.data(), samples_.size(), ahead_.end(), true);
  samples_.clear();
}

bool WebHost::take_keys(platform::Machine& machine) {
  bool keys = false;
  for (int packed = web_next_key(); packed >= 0; packed = web_next_key()) {
    const HostKeys mods{(packed & (1 << 16)) != 0, (packed & (1 << 17)) != 0, (packed & (1 << 18)) != 0,
                        (packed & (1 << 19)) != 0};
    const auto character = static_cast<char32_t>(web_key_character());
    if (const auto key = pc_key_as_labelled(static_cast<std::uint16_t>(packed & 0xFFFF), character, mods)) {
      machine.press_key(*key);
      keys = true;
    }
  }
  return keys;
}

void WebHost::feed_audio(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  machine.sync_audio();
  sound_.render_until(now, samples_);
  const std::uint64_t made = sound_.synth().samples_rendered();
  if (!web_audio_live()) {
    // Not yet started, or muted: the sound is made and let go, so that it
    // starts in step when it is wanted.
    playing_ = false;
    made_ahead_ = key_cut_planned_ = false;
    ahead_.forget(sound_);
    starting_.clear();
    samples_.clear();
    in_step_.hold(now);
    return;
  }
  keep_in_step_with_audio(now);
  if (std::any_of(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; })) silent_since_ = now;
  ahead_.drop_made(sound_, samples_);  // what was handed out ahead already
  const auto sound = std::find_if(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; });
  if (playing_ && !starting_.empty()) {
    // Waking: gathered until the start level is made, then handed over at
    // once, so that the output does not start by running dry.
    starting_.insert(starting_.end(), samples_.begin(), samples_.end());
    if (starting_.size() >= static_cast<std::size_t>(START_QUEUED.count() * 48)) {
      queue_audio(starting_.data(), starting_.size(), made);
      starting_.clear();
    }
  } else if (playing_) {
    if (now - silent_since_ >= REST_AFTER_CYCLES) {
      rest_audio(false);  // what waits is silence
    } else {
      queue_audio(samples_.data(), samples_.size(), made);
    }
  } else if (sound == samples_.end()) {
    if (!resting_closed_ && now - silent_since_ >= CLOSE_AFTER_CYCLES) {
      rest_audio(true);
      resting_closed_ = true;
    }
  } else {
    // Waking: the silence before the sound is not waited for, nor is any put
    // ahead of it. The machine runs on at once to make the start level (its
    // moments fall due sooner by what is missing), so the output starts
    // with the first sound.
    resting_closed_ = false;
    web_audio_rest(0);
    starting_.assign(sound, samples_.end());
    const auto made = std::chrono::microseconds(starting_.size() * 1'000'000 / 48000);
    if (made < START_QUEUED) pacer_.shift(-(START_QUEUED - made));
    playing_ = true;
    in_step_.restart(now);
  }
  samples_.clear();
}

void WebHost::rest_audio(bool close) {
  web_audio_rest(close ? 1 : 0);
  playing_ = false;
  made_ahead_ = key_cut_planned_ = false;
  ahead_.forget(sound_);
  starting_.clear();
  silent_tail_ = 0;
}

void WebHost::queue_audio(const std::int16_t* samples, std::size_t count, std::uint64_t last, bool ahead) {
  if (count == 0) return;
  if (playing_ && !made_ahead_ &&
      std::chrono::microseconds(static_cast<std::int64_t>(web_audio_queued_us())) > MOST_QUEUED) {
    // The output stalled: start again from the start level rather than let
    // the delay of every sound grow.
    static const std::vector<std::int16_t> silence(static_cast<std::size_t>(START_QUEUED.count() * 48), 0);
    web_audio_rest(0);
    web_audio_queue(silence.data(), static_cast<int>(silence.size()), static_cast<double>(last - count), 0);
    silent_tail_ = silence.size();
  }
  web_audio_queue(samples, static_cast<int>(count), static_cast<double>(last),
                  ahead ? static_cast<int>(ASK_BELOW.count() * 48) : 0);
  const std::int16_t* end = samples + count;
  const std::int16_t* loud_end = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(samples),
                                              [](std::int16_t s) { return s != 0; }).base();
  silent_tail_ = loud_end == samples ? silent_tail_ + count : static_cast<std::uint64_t>(end - loud_end);
}

void WebHost::keep_in_step_with_audio(std::uint64_t now) {
  // An output still gathering its start level has not begun to drain; one
  // playing what was made ahead is followed, not steered (follow_output).
  if (!playing_ || !starting_.empty() || made_ahead_) {
    in_step_.hold(now);
    return;
  }
  using std::chrono::microseconds;
  // The worklet's own count of what waited, not a guess from the audio
  // clock: the least of it is how much sooner every sound could be heard.
  const double low = web_audio_lowest_us();
  if (low >= 0 && now >= settled_at_) {
    const microseconds said(static_cast<std::int64_t>(low));
    if (said > LOWEST_QUEUED + STANDING_EXCESS) {
      const microseconds excess = std::min<microseconds>(said - LOWEST_QUEUED - EXCESS_KEPT, MOST_QUEUED);
      pacer_.shift(excess);
      settled_at_ = now + SETTLE_CYCLES + cycles_in(excess);
      in_step_.restart(now);
      return;
    }
    in_step_.saw(said);
  }
  in_step_.step(now, pacer_);
}

WebHost::Clock::time_point WebHost::update_video(const platform::Machine& machine, Clock::time_point now) {
  if (!shown_.changed(machine)) return Clock::time_point::max();
  if (shown_.taken() && now - last_draw_ < FRAME_INTERVAL) return last_draw_ + FRAME_INTERVAL;
  machine.display().render(machine.memory(), frame_);
  shown_.take(machine);
  rgba_.resize(frame_.pixels.size());
  std::transform(frame_.pixels.begin(), frame_.pixels.end(), rgba_.begin(), rgba_of);
  web_draw(rgba_.data(), frame_.width, frame_.height);
  last_draw_ = now;
  return Clock::time_point::max();
}

std::uint64_t WebHost::next_moment(platform::Machine& machine, Clock::time_point redraw_by) const {
  const std::uint64_t now = machine.now();
  std::uint64_t moment;
  if (now < follow_up_until_) {
    moment = now + FOLLOW_UP_PERIOD_CYCLES;
  } else if (made_ahead_) {
    // The output holds what was made ahead: the worklet asks for more in
    // time, and the page wakes anyway just after the change that stopped
    // the look ahead, to show it.
    moment = ahead_to_ + 1;
  } else if (playing_) {
    moment = now + SOUND_PERIOD_CYCLES;
  } else if (const std::uint64_t quiet =
                 machine.waiting_for_key() ? machine.unchanged_until(now + LONGEST_CYCLES) : machine.quiet_until();
             quiet > now) {
    // Waiting for a key in silence: the page sleeps through the timer's ticks
    // up to the first that changes anything (the machine runs them ahead on
    // a copy to see), and wakes just after it, so that its effect is seen
    // at once; a key wakes the page sooner anyway.
    moment = std::min(quiet, now + LONGEST_CYCLES) + 1;
  } else {
    moment = now + FRAME_CYCLES;
  }
  if (redraw_by != Clock::time_point::max()) moment = std::min(moment, pacer_.cycle_at(redraw_by));
  return std::max(moment, now + 1);
}

void WebHost::wait_until_moment(std::uint64_t now, std::uint64_t moment) {
  next_ = moment;
  const Clock::time_point due = pacer_.due(moment);
  const Clock::time_point wall = Clock::now();
  if (due <= wall) {
    // Behind the clock: on at once, but the page must still breathe.
    if (wall - last_yield_ >= LONGEST_WITHOUT_YIELD) {
      web_wait(0);
      last_yield_ = Clock::now();
    }
    return;
  }
  const double ms = std::chrono::duration<double, std::milli>(due - wall).count();
  const bool woken = web_wait(ms) != 0;
  last_yield_ = Clock::now();
  // A key came: the machine goes on only as far as the clock is.
  if (woken) next_ = std::clamp(pacer_.cycle_at(last_yield_), now + 1, moment);
}

}  // namespace host
