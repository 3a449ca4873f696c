#pragma once
// Names for the window's screenshots and sound recordings: the moment they
// were taken, in the capture folder, never a file that is already there.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// "bobblekin-2026-12-22-19-04-05" for that local time.
std::string capture_stem(std::chrono::system_clock::time_point when);

// Makes the folder if it is missing and claims a new, empty file in it named
// for `when` with `extension` (".png"), adding -2, -3 ... to the name when
// that is taken; the file is created exclusively, so that neither a second
// capture in the same second nor another running copy of the program can
// take the same name. Returns the file's path, or empty with `error` saying
// why (one sentence, naming the fix).
std::filesystem::path claim_capture_file(const std::filesystem::path& folder, std::string_view extension,
                                         std::chrono::system_clock::time_point when, std::string& error);

}  // namespace host
