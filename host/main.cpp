#include "host/headless/headless_cli.h"
#include "host/shared/options.h"

#include <iostream>

#ifdef BOBBLEKIN_WINDOW_MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/window/window.h"

namespace {

// The window front end lives in a module of its own, beside the program, so
// that a headless run neither loads SDL nor pays for loading it. It is looked
// for only where the program itself is (its own path, from /proc/self/exe):
// never in the current folder or wherever an environment variable points.
std::string beside_program(const char* name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + name;
}

int run_window(const host::Options& options) {
  const std::string path = beside_program(BOBBLEKIN_WINDOW_MODULE);
  // Kept loaded until the process ends: SDL leaves handlers and threads behind.
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Entry = int (*)(const host::Options*);
  const Entry entry = module ? reinterpret_cast<Entry>(dlsym(module, BOBBLEKIN_WINDOW_ENTRY)) : nullptr;
  if (!entry) {
    const char* why = dlerror();
    std::cerr << "bobblekin: cannot open a window: its module " << (path.empty() ? BOBBLEKIN_WINDOW_MODULE : path)
              << " is missing or broken (" << (why ? why : "the program's own path is unknown")
              << "). Install it beside the program (cmake --build builds both), or use --headless --script FILE.\n";
    return 1;
  }
  return entry(&options);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  int exit_code = 0;
  const auto options = host::parse_options(argc, argv, exit_code);
  if (!options) return exit_code;
  if (options->headless) return host::headless_main(*options);
#ifdef BOBBLEKIN_WINDOW_MODULE
  return run_window(*options);
#else
  std::cerr << "bobblekin: this build has no window; run it with --headless --script FILE\n";
  return 2;
#endif
}
