#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "host/files/write_behind.h"

namespace host {

// 16-bit mono PCM, written as it comes (by a thread of its own, see
// WriteBehind); the header's sizes are filled in at the end. A plain WAV holds under 4 GiB: a run expected to make more is
// written as RF64, whose sizes take 64 bits. On a device, a FIFO or a
// descriptor opened to append, which cannot go back to the header, the
// sizes say "to the end"; a descriptor on a file gets its real sizes.
class WavFile {
 public:
  // The largest sound a plain WAV file holds, in bytes.
  static constexpr std::uint64_t PLAIN_WAV_MOST_BYTES = 0xFFFFFFFFu - 36;

  WavFile(std::string path, int sample_rate, std::uint64_t expected_samples = 0,
          OutputFile::Naming naming = OutputFile::Naming::replace);
  bool open(std::string& error);
  void append(const std::vector<std::int16_t>& samples);
  bool finish(std::string& error);
  // Whether a write has failed already, from any thread, and why.
  bool failed(std::string& error) const;
  // The size of the file for this many samples.
  std::uint64_t bytes_for(std::uint64_t samples) const;
  // The name asked for; once finished, the name taken.
  const std::string& path() const { return file_.path(); }
  bool rf64() const { return rf64_; }

 private:
  OutputFile file_;
  std::unique_ptr<WriteBehind> writer_;  // from open() to finish()
  int sample_rate_;
  bool rf64_;
  std::uint64_t samples_ = 0;

  std::vector<std::uint8_t> header(bool known) const;
};

}  // namespace host
