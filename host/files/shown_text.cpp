/*
 * Copies text byte by byte, escaping as it goes, and stops at the first piece that would pass the
 * limit.
 */
#include "host/files/shown_text.h"

#include <cstdio>

namespace host {

std::string shown_text(std::string_view text, std::size_t longest) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    std::string piece(1, c);
    // The backslash is escaped too, so that a literal \x0A in the text cannot be taken for an
    // escaped newline.
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      piece = escaped;
    }
    // An escape goes in whole or not at all: with a limit of 5, three letters and a newline (3 + 4
    // = 7) give the letters and the dots, which come on top of the limit.
    if (out.size() + piece.size() > longest) return out + "...";
    out += piece;
  }
  return out;
}

}  // namespace host
