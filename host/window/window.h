#pragma once
#include "host/settings/options.h"

namespace host {

// The window front end: the machine's screen in a window, its speaker on the
// sound card, the keyboard as a PC keyboard, virtual time kept to the wall
// clock. Runs until the window is closed. Returns the process's exit status.
int window_main(const Options& options);

}  // namespace host

// The same, as the window module's entry point: the program loads the module
// (and with it SDL) only when a window is wanted; see host/main.cpp.
extern "C" int bobblekin_window_main(const host::Options* options);
inline constexpr const char* BOBBLEKIN_WINDOW_ENTRY = "bobblekin_window_main";
