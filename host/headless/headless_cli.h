#pragma once
#include "host/settings/options.h"

namespace host {

// The headless front end from the command line: reads and checks the script,
// runs it, and writes the files it names. Returns the exit status.
int headless_main(const Options& options);

}  // namespace host
