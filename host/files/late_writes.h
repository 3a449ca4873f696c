#pragma once
// Outputs written by threads of their own once they are whole, for a FIFO:
// it holds its writer until something reads it, and the window never waits
// on an output.
#include <string>

namespace host {

// Writes `text` to the FIFO at `path` once a reader opens it; if it cannot,
// says `lost` followed by the reason on stderr, as one line.
void write_when_read(std::string path, std::string text, std::string lost);

// Waits until every such text is written, as a program writing to a FIFO
// waits for its reader: called at the end, once nobody waits on the program.
void wait_for_late_writes();

}  // namespace host
