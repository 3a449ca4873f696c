#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// Moves a file that cannot be used out of the way, beside it, under a name
// that says why, with the local time it was found
// (settings.toml.damaged-2026-12-24-19-40-22 for `why` "damaged", and -2,
// -3 ... after it should that be taken), so that nothing is lost and the
// program can start afresh. The new name, or none if it could not be moved.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path, std::string_view why);

}  // namespace host
