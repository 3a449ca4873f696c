/*
 * Locates a module from the running program's own path, loads the first copy that exists and
 * returns one symbol's address, or null with the reason in error.
 */
#include "host/files/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace host {

std::vector<std::string> module_places(const char* name) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  // readlink adds no terminator, so the string is built from the length it returned.
  const std::string path(self, static_cast<std::size_t>(length));
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return {(folder / BOBBLEKIN_MODULE_DIR / name).lexically_normal().string(), (folder / name).string()};
}

void* module_entry(const char* name, const char* entry, std::string& error) {
  const std::vector<std::string> places = module_places(name);
  if (places.empty()) {
    error = "its module " + std::string(name) + " cannot be found: the program's own path is unknown";
    return nullptr;
  }
  for (const std::string& path : places) {
    // Only a failed existence check moves on to the second place; a file that is there but will
    // not load ends the search.
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = module ? ::dlsym(module, entry) : nullptr;
    if (!found) {
      // dlerror covers both cases, a failed dlopen and an entry dlsym did not find.
      const char* why = ::dlerror();
      error = "its module " + path + " is broken (" + (why ? why : "no " + std::string(entry)) + ")";
    }
    return found;
  }
  const auto folder_of = [](const std::string& place) { return place.substr(0, place.rfind('/') + 1); };
  error = "its module " + std::string(name) + " is in neither " + folder_of(places[0]) + " nor " + folder_of(places[1]);
  return nullptr;
}

}  // namespace host
