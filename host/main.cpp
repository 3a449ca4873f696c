#include "host/files/output_file.h"
#include "host/headless/headless_cli.h"
#include "host/settings/options.h"

#include <iostream>

#ifdef BOBBLEKIN_WINDOW_MODULE
#include <string>

#include "host/files/program_module.h"
#include "host/window/window.h"

namespace {

// The window front end lives in a module of its own, installed with the
// program, so that a headless run neither loads SDL nor pays for loading it.
int run_window(const host::Options& options) {
  std::string error;
  using Entry = int (*)(const host::Options*);
  const auto entry = reinterpret_cast<Entry>(host::module_entry(BOBBLEKIN_WINDOW_MODULE, BOBBLEKIN_WINDOW_ENTRY, error));
  if (!entry) {
    std::cerr << "bobblekin: cannot open a window: " << error
              << ". Install it with the program (cmake --build builds both), or use --headless --script FILE.\n";
    return 1;
  }
  return entry(&options);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  host::hold_standard_descriptors();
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
