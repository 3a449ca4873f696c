#pragma once
#include <chrono>

#include <SDL.h>

namespace host {

// How the window's thread sleeps between host moments and learns of events.
//
// SDL's event wait reads the window system's connection on entry and again
// on waking: on X, half a dozen reads that find nothing at every host
// moment, and while sound plays there are a hundred moments a second: most
// of what the window's thread costs then. On X this sleeps on the connection
// itself instead, and has SDL read it (SDL_PumpEvents) only when something
// came in; when the thread itself spoke to the server, since a reply it
// waited for may have brought events along that the connection then no
// longer shows, and requests may wait unsent in Xlib's buffer; and at least
// every PUMP_INTERVAL, for what SDL notices only when it reads (a quit
// signal, the screensaver kept off). Other window systems use SDL's own wait.
class WindowWait {
 public:
  static constexpr std::chrono::milliseconds PUMP_INTERVAL{100};

  explicit WindowWait(SDL_Window* window);

  // The thread drew or changed the window: the next look or sleep has SDL
  // read the connection first.
  void spoke() { spoke_ = true; }
  // Brings SDL's event queue up to date without waiting.
  void look();
  // Sleeps for `timeout` or until an event comes; returns whether one did
  // (it is then in SDL's queue).
  bool sleep(std::chrono::milliseconds timeout);

 private:
  using Clock = std::chrono::steady_clock;
  void pump();
  bool pump_due() const { return spoke_ || Clock::now() - last_pump_ >= PUMP_INTERVAL; }
  // The connection has something to read, within `timeout_ms` (0: now).
  bool readable(int timeout_ms);

  int fd_ = -1;  // the X connection; -1: SDL's own wait
  bool spoke_ = true;
  Clock::time_point last_pump_{};
};

}  // namespace host
