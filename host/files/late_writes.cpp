/*
 * Each text is written on its own thread, held in a mutex-guarded list until the wait joins it; a
 * thread left unjoined at exit would terminate the program.
 */
#include "host/files/late_writes.h"

#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/files/output_file.h"

namespace host {

namespace {

std::mutex writers_mutex;
std::vector<std::thread> writers;

}  // namespace

void write_when_read(std::string path, std::string text, std::string lost) {
  const std::lock_guard lock(writers_mutex);
  writers.emplace_back([path = std::move(path), text = std::move(text), lost = std::move(lost)] {
    OutputFile file(path);
    std::string error;
    if (file.open(error)) {
      file.write(text.data(), text.size());
      if (file.commit(error)) return;
    }
    std::cerr << lost << error << ".\n";
  });
}

void wait_for_late_writes() {
  std::vector<std::thread> waiting;
  {
    // Swapped out under the lock but joined outside it, so a slow reader does not hold up
    // write_when_read.
    const std::lock_guard lock(writers_mutex);
    waiting.swap(writers);
  }
  for (std::thread& writer : waiting) writer.join();
}

}  // namespace host
