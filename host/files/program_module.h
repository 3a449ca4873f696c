#pragma once
#include <string>

namespace host {

// A module of the program's own (the window front end, the video encoder),
// kept out of the program so that a run that needs neither loads neither
// nor the libraries they bring. A module is looked for only where the
// program itself is (its own path, from /proc/self/exe): never in the
// current folder or wherever an environment variable points.
std::string beside_program(const char* name);

// The address of `entry` in the module `name` beside the program, which
// stays loaded until the process ends (what the modules bring leaves
// handlers and threads behind). None, with `error` naming the module's path
// and why it would not load, when it is missing or broken.
void* module_entry(const char* name, const char* entry, std::string& error);

}  // namespace host
