#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/output_file.h"

namespace host {

// 16-bit mono PCM, written as it comes; the header's sizes are filled in at the end.
class WavFile {
 public:
  WavFile(std::string path, int sample_rate);
  bool open(std::string& error);
  void append(const std::vector<std::int16_t>& samples);
  bool finish(std::string& error);

 private:
  OutputFile file_;
  int sample_rate_;
  std::uint64_t samples_ = 0;
};

}  // namespace host
