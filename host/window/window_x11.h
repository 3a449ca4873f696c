#pragma once
#include <string>

#include <SDL.h>

namespace host {

// What SDL leaves to the X window system's conventions, done here where the
// window is an X window; elsewhere these do nothing or answer for SDL.

// Whether a window manager looks after the desktop's windows: without one,
// nobody carries out a request for full screen, and the window does it
// itself. True where the window is not an X window.
bool window_manager_present(SDL_Window* window);

// WM_NAME in the types every X tool reads whatever its locale (STRING, or
// COMPOUND_TEXT for characters beyond Latin-1), after SDL has set the title,
// which writes WM_NAME in the locale's own encoding; SDL's _NET_WM_NAME, in
// UTF-8, stays.
void set_plain_wm_name(SDL_Window* window, const std::string& utf8);

// Xlib ends the program at once when its connection to the X server ends (a
// logout, a server that stops, an ssh link that drops) or when this window
// is destroyed under it: nothing under way would be kept. From here on
// either is met as a quit, as SIGTERM is, and the window closes in order,
// its recordings finished, without another word to the server. Installed
// over SDL's own handlers, which hand such errors to Xlib's default.
void close_in_order_when_x_ends(SDL_Window* window);

// What ended the window under it ("the X connection to :1 ended"), or empty.
std::string x_end_cause();

}  // namespace host
