#include "host/window/window_wait.h"

#include <poll.h>

#include <cerrno>

// Xlib comes in with it, and its macros (None, Bool, Status...) stay in
// this file.
#include <SDL_syswm.h>

namespace host {

WindowWait::WindowWait(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    fd_ = ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
}

void WindowWait::pump() {
  SDL_PumpEvents();
  spoke_ = false;
  last_pump_ = Clock::now();
}

bool WindowWait::readable(int timeout_ms) {
  pollfd connection{fd_, POLLIN, 0};
  const int ready = poll(&connection, 1, timeout_ms);
  if (ready >= 0) return ready > 0;  // a connection that broke is readable too: SDL then sees it
  // A signal counts as something come: SDL turns SIGINT and SIGTERM into a
  // quit when it reads. A poll that cannot wait at all would spin the
  // thread: SDL's own wait from then on.
  if (errno != EINTR) fd_ = -1;
  return true;
}

void WindowWait::look() {
  if (fd_ < 0 || pump_due() || readable(0)) pump();
}

bool WindowWait::sleep(std::chrono::milliseconds timeout) {
  const int ms = static_cast<int>(timeout.count());
  if (fd_ < 0) return SDL_WaitEventTimeout(nullptr, ms) == 1;
  if (pump_due()) pump();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return true;
  if (!readable(ms)) return false;
  pump();
  return true;
}

}  // namespace host
