#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/files/output_file.h"

namespace host {

// Writes to an output file from a thread of its own, a block at a time, so
// that a run goes on making sound while the system takes in what it made
// before: on a fast run, writing a long sound costs as much as making it.
// The file is the writer's alone from construction until finish(); its
// failures are noted on it as ever, to be seen once finish() has returned.
class WriteBehind {
 public:
  explicit WriteBehind(OutputFile& file);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Copies the bytes; waits only when a few blocks are already waiting.
  void write(const void* bytes, std::size_t size);
  // Writes what is left and returns once all is written.
  void finish();

 private:
  static constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 18;
  static constexpr std::size_t MOST_WAITING = 4;

  void hand_over();
  void run();

  OutputFile& file_;
  std::vector<std::uint8_t> filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> waiting_;  // full blocks, oldest first
  std::vector<std::vector<std::uint8_t>> spare_;   // written blocks, for reuse
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace host
