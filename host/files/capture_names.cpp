/*
 * Builds a capture's path from a local time stamp once the folder has been made and found
 * writable; each failed step gives a message and an empty path.
 */
#include "host/files/capture_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

std::string capture_stem(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  // The stem takes 29 characters and a terminator; a longer pattern must still fit, as strftime
  // leaves the buffer unspecified when it overflows.
  char text[64];
  std::strftime(text, sizeof text, "bobblekin-%Y-%m-%d-%H-%M-%S", &local);
  return text;
}

fs::path capture_path(const fs::path& folder, std::string_view extension, std::chrono::system_clock::time_point when,
                      std::string& error) {
  if (folder.empty()) {
    error = "no folder for captures is known, with no home folder; name one with --capture-dir DIR";
    return {};
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  // For a folder already there create_directories returns false without an error, so the code is
  // tested instead.
  if (ec) {
    error = "cannot make the capture folder " + folder.string() + " (" + ec.message() +
            "); choose another with --capture-dir DIR";
    return {};
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = "cannot write in the capture folder " + folder.string() + " (" + std::strerror(errno) +
            "); choose another with --capture-dir DIR";
    return {};
  }
  return folder / (capture_stem(when) + std::string(extension));
}

}  // namespace host
