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

}  // namespace host
