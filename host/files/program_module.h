#pragma once
#include <string>
#include <vector>

namespace host {

// A module of the program's own (the window front end, the video encoder),
// kept out of the program so that a run that needs neither loads neither
// nor the libraries they bring. A module is looked for only from where the
// program itself is (its own path, from /proc/self/exe): first in the
// modules' folder of an install (BOBBLEKIN_MODULE_DIR, relative to the
// program's folder, /usr/lib/bobblekin for /usr/bin/bobblekin), then beside
// the program, as in the build folder. Never in the current folder or
// wherever an environment variable points.
std::vector<std::string> module_places(const char* name);

// The address of `entry` in the module `name`, from the first of its places
// that holds it, which stays loaded until the process ends (what the
// modules bring leaves handlers and threads behind). None, with `error`
// naming where the module was looked for or why it would not load, when it
// is missing or broken.
void* module_entry(const char* name, const char* entry, std::string& error);

}  // namespace host
