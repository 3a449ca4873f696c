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
EM_JS(void, web_audio_queue, (const std::int16_t* samples, int count), {
  Module.front.audioQueue(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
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
  pacer_.catch_up(now, wall);
  if (take_keys(machine)) {
    follow_up_until_ = now + KEY_FOLLOW_UP_CYCLES;
    // Silence waiting in the output's queue would only hold the key's sound
    // back: the output rests, and the sound wakes it with nothing ahead.
    if (playing_ && starting_.empty() && std::chrono::microseconds(static_cast<std::int64_t>(web_audio_queued_us())) <=
                                             std::chrono::microseconds(silent_tail_ * 1'000'000 / 48000))
      rest_audio(false);
  }
  feed_audio(machine);
  const Clock::time_point redraw_by = update_video(machine, wall);
  wait_until_moment(now, next_moment(machine, redraw_by));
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
  if (!web_audio_live()) {
    // Not yet started, or muted: the sound is made and let go, so that it
    // starts in step when it is wanted.
    playing_ = false;
    starting_.clear();
    samples_.clear();
    in_step_.hold(now);
    return;
  }
  keep_in_step_with_audio(now);
  const auto sound = std::find_if(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; });
  if (sound != samples_.end()) silent_since_ = now;
  if (playing_ && !starting_.empty()) {
    // Waking: gathered until the start level is made, then handed over at
    // once, so that the output does not start by running dry.
    starting_.insert(starting_.end(), samples_.begin(), samples_.end());
    if (starting_.size() >= static_cast<std::size_t>(START_QUEUED.count() * 48)) {
      queue_audio(starting_.data(), starting_.size());
      starting_.clear();
    }
  } else if (playing_) {
    if (now - silent_since_ >= REST_AFTER_CYCLES) {
      rest_audio(false);  // what waits is silence
    } else {
      queue_audio(samples_.data(), samples_.size());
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
  starting_.clear();
  silent_tail_ = 0;
}

void WebHost::queue_audio(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return;
  if (playing_ && std::chrono::microseconds(static_cast<std::int64_t>(web_audio_queued_us())) > MOST_QUEUED) {
    // The output stalled: start again from the start level rather than let
    // the delay of every sound grow.
    static const std::vector<std::int16_t> silence(static_cast<std::size_t>(START_QUEUED.count() * 48), 0);
    web_audio_rest(0);
    web_audio_queue(silence.data(), static_cast<int>(silence.size()));
    silent_tail_ = silence.size();
  }
  web_audio_queue(samples, static_cast<int>(count));
  const std::int16_t* end = samples + count;
  const std::int16_t* last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(samples),
                                          [](std::int16_t s) { return s != 0; }).base();
  silent_tail_ = last == samples ? silent_tail_ + count : static_cast<std::uint64_t>(end - last);
}

void WebHost::keep_in_step_with_audio(std::uint64_t now) {
  // An output still gathering its start level has not begun to drain.
  if (!playing_ || !starting_.empty()) {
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
  } else if (playing_) {
    moment = now + SOUND_PERIOD_CYCLES;
  } else if (const std::uint64_t quiet = machine.unchanged_until(now + LONGEST_CYCLES); quiet > now) {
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
