#include "host/headless_cli.h"
#include "host/options.h"
#ifdef BOBBLEKIN_WITH_WINDOW
#include "host/window.h"
#endif

#include <iostream>

int main(int argc, char** argv) {
  int exit_code = 0;
  const auto options = host::parse_options(argc, argv, exit_code);
  if (!options) return exit_code;
  if (options->headless) return host::headless_main(*options);
#ifdef BOBBLEKIN_WITH_WINDOW
  return host::window_main(*options);
#else
  std::cerr << "bobblekin: this build has no window; run it with --headless --script FILE\n";
  return 2;
#endif
}
