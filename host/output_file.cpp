/*
 * Writes a file under a part name and renames it into place, and checks output paths beforehand.
 * open() must succeed before commit(), which uses the stream without testing it. temporary_ tells
 * the destructor whether a part file is left to remove.
 */
#include "host/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace host {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

bool OutputFile::open(std::string& error) {
  // In the same folder, so that the rename stays on one file system.
  temporary_ = path_ + ".part-" + std::to_string(::getpid());
  stream_ = std::fopen(temporary_.c_str(), "wb");
  if (!stream_) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    // No file was made, so the destructor must have none to remove.
    temporary_.clear();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  // ferror() catches an earlier failed write that this last flush need not show.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

bool output_path_usable(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) {
    error = path + " is a folder; name a file to write";
    return false;
  }
  // A bare name such as out.wav has no parent path, so the current folder is tested.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    error = "the folder " + folder.string() + " does not exist; create it first";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = "the folder " + folder.string() + " cannot be written to";
    return false;
  }
  return true;
}

}  // namespace host
