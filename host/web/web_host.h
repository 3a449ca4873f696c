#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/screen/screen_watch.h"
#include "host/sound/real_time_core.h"
#include "host/sound/real_time_moments.h"
#include "host/sound/sound_device.h"
#include "host/sound/sound_output.h"
#include "host/sound/wall_clock.h"
#include "host/web/web_kept_session.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace host {

// The page seen from the machine, a thin adapter of the real-time core (see
// RealTimeCore, and PAGE_POLICY for how the page drives it), with the
// browser in place of SDL. At each host moment it hands on the keys the page
// queued, has the core give the sound made meanwhile to WebAudio, draws the
// canvas if the screen changed, and then gives the thread back to the
// browser until the next moment that can matter: the program runs on the
// page's own thread, and Asyncify unwinds it at every wait, so the page
// spends no time at all between moments. A key ends the wait at once.
//
// While the output plays and the program waits for a key, the sound is made
// ahead and handed over in one long block; the page then sleeps until the
// worklet asks for more, a key, or the screen change that stopped the look
// ahead, instead of topping the output up every 10 ms. A key is then taken
// at the cycle of a sample the output will surely not have played by the
// time it hears of the key: it drops what it holds from there on, and the
// key's sound follows at once.
class WebHost final : public platform::Host, private RealTimeMoments, private SoundDevice {
 public:
  static constexpr std::chrono::microseconds FRAME_INTERVAL{16'667};
  // However busy the machine, the page gets its thread back this often, to
  // take keys and paint.
  static constexpr std::chrono::milliseconds LONGEST_WITHOUT_YIELD{12};

  explicit WebHost(SoundOutput& sound);

  void start(std::uint64_t cycle);
  // Every key handed to the machine is kept there from now on.
  void keep_in(WebKeptSession* kept) { kept_ = kept; }
  std::uint64_t next_host_cycle() override { return next_; }
  void at_host_cycle(platform::Machine& machine) override;

 private:
  using Clock = WallClockPacer::Clock;
  bool take_keys(platform::Machine& machine);
  // The page's output, as the core sees it (see page/sound.js).
  bool live() override;
  std::uint32_t waiting() override;
  std::optional<std::chrono::microseconds> lowest_waiting() override;
  void queue(std::span<const std::int16_t> samples, std::uint64_t end, std::uint32_t ask_below) override;
  void cut(const std::function<Kept(std::uint64_t playing)>& where) override;
  void rest() override;
  void close() override;
  Clock::time_point update_video(const platform::Machine& machine, Clock::time_point now);
  std::uint64_t next_moment(platform::Machine& machine, Clock::time_point redraw_by);
  // How long nothing will be seen, or heard if sound is live.
  std::uint64_t look_ahead(platform::Machine& machine, std::uint64_t limit);
  void wait_until_moment(std::uint64_t now, std::uint64_t moment);

  SoundOutput& sound_;
  WebKeptSession* kept_ = nullptr;
  SteadyWallClock clock_;
  RealTimeCore core_;
  std::uint64_t next_ = 0;
  Clock::time_point last_yield_{};

  platform::Frame frame_;
  std::vector<std::uint32_t> rgba_;
  ScreenWatch shown_;  // the screen as last drawn
  // Hears what the machine runs ahead while nothing can be heard, and lets it go.
  class Unheard final : public platform::AudioSink {
    void speaker_level(std::uint64_t, bool) override {}
  } unheard_;
  Clock::time_point last_draw_{};
};

}  // namespace host
