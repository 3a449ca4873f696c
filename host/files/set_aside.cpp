/*
 * Renames a file within its own folder, adding the reason and local time to its name.
 */
#include "host/files/set_aside.h"

#include <chrono>
#include <ctime>
#include <string>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

std::optional<fs::path> set_aside(const fs::path& path, std::string_view why) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d-%H-%M-%S", &local);
  const std::string stamp = "." + std::string(why) + "-" + when;
  fs::path aside = path;
  aside += stamp;
  std::error_code ec;
  // rename would silently replace a file of that name, so a free one is sought first; restarting
  // from path gives -3, not -2-3.
  for (int n = 2; fs::exists(aside, ec); ++n) {
    aside = path;
    aside += stamp + "-" + std::to_string(n);
  }
  fs::rename(path, aside, ec);
  if (ec) return std::nullopt;
  return aside;
}

}  // namespace host
