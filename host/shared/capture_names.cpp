/*
 * Reserves a file name for a moment in time by creating the file empty. claim_capture_file makes
 * the folder, then tries the stem from capture_stem, first plain and then with rising numbers,
 * until an exclusive create succeeds. The descriptor is closed at once, so the caller receives the
 * path of an existing empty file and opens it again to write.
 */
#include "host/shared/capture_names.h"

#include <fcntl.h>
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
  char text[64];
  std::strftime(text, sizeof text, "bobblekin-%Y-%m-%d-%H-%M-%S", &local);
  return text;
}

fs::path claim_capture_file(const fs::path& folder, std::string_view extension,
                            std::chrono::system_clock::time_point when, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the capture folder " + folder.string() + " (" + ec.message() +
            "); choose another with --capture-dir DIR";
    return {};
  }
  const std::string stem = capture_stem(when);
  // Bounded, so that a folder that refuses every name cannot hold the window up.
  for (int n = 1; n <= 1000; ++n) {
    const fs::path path = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(extension));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another try; a refusal such as missing permission would meet the
    // next number too.
    if (errno != EEXIST) {
      error = "cannot write in the capture folder " + folder.string() + " (" + std::strerror(errno) +
              "); choose another with --capture-dir DIR";
      return {};
    }
  }
  error = "the capture folder " + folder.string() + " already holds a thousand captures of " + stem +
          "; move some away";
  return {};
}

}  // namespace host
