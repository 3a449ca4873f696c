/*
 * Builds a path in the running executable's own folder and resolves one symbol from a shared
 * library there, with a message for the caller when a step fails.
 */
#include "host/files/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host {

std::string beside_program(const char* name) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string path(self, static_cast<std::size_t>(length));
  // For /opt/x/prog the last slash is at 6, so the first 7 characters, /opt/x/, are kept.
  return path.substr(0, path.rfind('/') + 1) + name;
}

void* module_entry(const char* name, const char* entry, std::string& error) {
  const std::string path = beside_program(name);
  if (path.empty()) {
    error = "its module " + std::string(name) + " cannot be found: the program's own path is unknown";
    return nullptr;
  }
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* found = module ? ::dlsym(module, entry) : nullptr;
  if (!found) {
    // Null when the symbol was found but its address is null, hence the fallback text.
    const char* why = ::dlerror();
    error = "its module " + path + " is missing or broken (" + (why ? why : "no " + std::string(entry)) + ")";
  }
  return found;
}

}  // namespace host
