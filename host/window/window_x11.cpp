/*
 * Asks the X server whether a live window manager is there, and writes a window's WM_NAME through
 * Xlib. Both first get the display and window from SDL; without an X window, the one answers true
 * and the other does nothing.
 */
#include "host/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host {

namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

X11Window x11_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version to know the struct's layout, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// The window that `owner` names in its property _NET_SUPPORTING_WM_CHECK, or 0.
Window supporting_window(Display* display, Window owner, Atom check) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data) {
    // Xlib hands over format 32 items as unsigned longs, even where a long has 64 bits.
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return named;
}

// Xlib's default handler ends the process on an error such as a window that is gone.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool window_manager_present(SDL_Window* window) {
  const X11Window x = x11_of(window);
  if (!x.display) return true;
  // The convention: the root names a window of the manager's, which names
  // itself; a manager that died leaves the root naming a window gone.
  const Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = supporting_window(x.display, DefaultRootWindow(x.display), check);
  if (!named) return false;
  // Errors of earlier requests still reach the previous handler; the second sync brings in this
  // check's own before that handler returns.
  XSync(x.display, False);
  const auto previous = XSetErrorHandler(ignore_errors);
  const bool alive = supporting_window(x.display, named, check) == named;
  XSync(x.display, False);
  XSetErrorHandler(previous);
  return alive;
}

void set_plain_wm_name(SDL_Window* window, const std::string& utf8) {
  const X11Window x = x11_of(window);
  if (!x.display) return;
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty property{};
  // Only negative results are failures; a positive one counts characters that could not be
  // converted, and the property is still made.
  if (Xutf8TextListToTextProperty(x.display, list, 1, XStdICCTextStyle, &property) < Success) return;
  XSetWMName(x.display, x.window, &property);
  XFree(property.value);
  XFlush(x.display);
}

}  // namespace host
