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

// Makes the folder if it is missing and names a capture in it for `when`
// with `extension` (".png"). Nothing is created under the name: the capture
// is written as an OutputFile with Naming::new_name, which adds -2, -3 ...
// when the name is taken by the time it is whole, so that neither a second
// capture in the same second nor another running copy of the program can
// take the same name. Returns the path, or empty with `error` saying why
// (one sentence, naming the fix).
std::filesystem::path capture_path(const std::filesystem::path& folder, std::string_view extension,
                                   std::chrono::system_clock::time_point when, std::string& error);

}  // namespace host
