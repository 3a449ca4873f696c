#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/files/output_file.h"
#include "platform/display.h"

namespace host {

// Rows of 8-bit pixels, top to bottom: 3 bytes a pixel (red, green, blue) or
// 4 (with opacity last).
struct PixelRows {
  int width = 0, height = 0;
  int channels = 3;
  const std::uint8_t* bytes = nullptr;
};

// A PNG of the frame, one image pixel per screen pixel, 8-bit RGB. Once
// written, `taken` (if given) holds the name it went under (see Naming).
bool write_png(const std::string& path, const platform::Frame& frame, std::string& error,
               OutputFile::Naming naming = OutputFile::Naming::replace, std::string* taken = nullptr);
// A PNG of any picture, whole or not at all, as every output file is written.
bool write_png(const std::string& path, const PixelRows& rows, std::string& error,
               OutputFile::Naming naming = OutputFile::Naming::replace, std::string* taken = nullptr);
// Raw bytes, as they are.
bool write_bytes(const std::string& path, const void* bytes, std::size_t size, std::string& error);

}  // namespace host
