#include "host/web/web_host.h"

#include <algorithm>
#include <cmath>

#include <emscripten.h>

#include "host/input/kept_session.h"
#include "host/input/pc_keyboard.h"
#include "host/sound/real_time_policies.h"

// The page's side of the front end lives in its scripts (page/); these are the calls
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
// How late the page learns where the worklet plays, and the worklet of a
// cut, in microseconds (a message's round trip and a quantum); 0 until known.
EM_JS(double, web_audio_latency_us, (), { return Module.front.audioLatencyUs(); });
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
}  // namespace

WebHost::WebHost(SoundOutput& sound) : sound_(sound), core_(PAGE_POLICY, *this, clock_) {}

void WebHost::start(std::uint64_t cycle) {
  core_.start(sound_, cycle);
  next_ = cycle;
  last_yield_ = Clock::now();
}

void WebHost::at_host_cycle(platform::Machine& machine) {
  const std::uint64_t now = machine.now();
  core_.device_latency(std::chrono::microseconds(static_cast<std::int64_t>(web_audio_latency_us())));
  // A key while sound made ahead waits is taken where that is cut.
  if (const auto at = core_.begin_moment(now, [] { return web_key_waiting() != 0; })) {
    next_ = *at;
    return;
  }
  if (take_keys(machine)) core_.key_taken(now);
  if (kept_) kept_->ran_to(now);
  core_.feed(machine);
  core_.make_ahead(machine, web_key_waiting() != 0);
  const Clock::time_point redraw_by = update_video(machine, Clock::now());
  wait_until_moment(now, next_moment(machine, redraw_by));
}

bool WebHost::live() { return web_audio_live() != 0; }

std::uint32_t WebHost::waiting() {
  return static_cast<std::uint32_t>(
      std::llround(std::max(web_audio_queued_us(), 0.0) * BandLimitedSynth::SAMPLE_RATE / 1e6));
}

std::optional<std::chrono::microseconds> WebHost::lowest_waiting() {
  // The worklet's own count of what waited, not a guess from the audio clock.
  const double low = web_audio_lowest_us();
  if (low < 0) return std::nullopt;
  return std::chrono::microseconds(static_cast<std::int64_t>(low));
}

void WebHost::queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t ask_below) {
  web_audio_queue(samples.data(), static_cast<int>(samples.size()), static_cast<double>(end),
                  static_cast<int>(ask_below));
}

void WebHost::cut(const std::function<Kept(std::uint64_t playing)>& where) {
  const Kept kept = where(static_cast<std::uint64_t>(web_audio_playing()));
  web_audio_cut(static_cast<double>(kept.end));
}

void WebHost::rest() { web_audio_rest(0); }

void WebHost::close() { web_audio_rest(1); }

bool WebHost::take_keys(platform::Machine& machine) {
  bool keys = false;
  for (int packed = web_next_key(); packed >= 0; packed = web_next_key()) {
    const HostKeys mods{(packed & (1 << 16)) != 0, (packed & (1 << 17)) != 0, (packed & (1 << 18)) != 0,
                        (packed & (1 << 19)) != 0};
    const auto character = static_cast<char32_t>(web_key_character());
    if (const auto key = pc_key_as_labelled(static_cast<std::uint16_t>(packed & 0xFFFF), character, mods)) {
      if (kept_) kept_->key(*key, machine.now(), screen_check(machine));
      machine.press_key(*key);
      keys = true;
    }
  }
  return keys;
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

std::uint64_t WebHost::next_moment(platform::Machine& machine, Clock::time_point redraw_by) {
  const std::uint64_t now = machine.now();
  std::uint64_t moment;
  if (const auto sound = core_.sound_moment(now)) {
    moment = *sound;
  } else if (const std::uint64_t quiet =
                 machine.waiting_for_key() ? look_ahead(machine, now + LONGEST_CYCLES) : machine.quiet_until();
             quiet > now) {
    // Waiting for a key (or through the title's timed wait) in silence: the
    // page sleeps through the timer's ticks up to the first that changes
    // anything (the machine runs them ahead on itself to see, and puts
    // itself back), and wakes just after it, so that its effect is seen at
    // once; a key wakes the page sooner anyway.
    moment = std::min(quiet, now + LONGEST_CYCLES) + 1;
  } else {
    moment = now + FRAME_CYCLES;
  }
  if (redraw_by != Clock::time_point::max()) moment = std::min(moment, core_.pacer().cycle_at(redraw_by));
  return std::max(moment, now + 1);
}

std::uint64_t WebHost::look_ahead(platform::Machine& machine, std::uint64_t limit) {
  // Nothing can be heard (before the first key or touch, or muted): what the
  // interrupts send to the sound is no change, and the page sleeps through
  // the tune's notes up to what is seen. Once sound is live the page wakes
  // at once (see page/sound.js) and the sound wakes it from then on.
  if (!live()) return machine.heard_ahead_until(limit, unheard_);
  return machine.unchanged_until(limit);
}

void WebHost::wait_until_moment(std::uint64_t now, std::uint64_t moment) {
  next_ = moment;
  const Clock::time_point due = core_.pacer().due(moment);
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
  if (woken) next_ = std::clamp(core_.pacer().cycle_at(last_yield_), now + 1, moment);
}

}  // namespace host
