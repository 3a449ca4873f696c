#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Text from a file or a command line as a message may show it: printable
// ASCII as it is, any other byte as \xNN, and at most `longest` characters of
// it, the cut marked with "...". A terminal shows such a message whole, and
// takes no command from it.
std::string shown_text(std::string_view text, std::size_t longest = 60);

}  // namespace host
