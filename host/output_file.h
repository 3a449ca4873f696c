#pragma once
#include <cstdio>
#include <string>

namespace host {

// A file that appears under its name only once it is complete: it is written
// beside it under a temporary name and renamed by commit(). Dropped unfinished,
// the temporary file is removed.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(std::string& error);
  std::FILE* stream() { return stream_; }
  bool commit(std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Whether a file could be created at this path: its folder exists and takes files.
bool output_path_usable(const std::string& path, std::string& error);

}  // namespace host
