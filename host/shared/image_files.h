#pragma once
#include <string>

#include "host/shared/output_file.h"
#include "platform/display.h"

namespace host {

// A PNG of the frame, one image pixel per screen pixel, 8-bit RGB. Once
// written, `taken` (if given) holds the name it went under (see Naming).
bool write_png(const std::string& path, const platform::Frame& frame, std::string& error,
               OutputFile::Naming naming = OutputFile::Naming::replace, std::string* taken = nullptr);
// Raw bytes, as they are.
bool write_bytes(const std::string& path, const void* bytes, std::size_t size, std::string& error);

}  // namespace host
