/*
 * Passes blocks of bytes from the caller's thread to a writing thread through a bounded queue. The
 * caller alone fills filling_, without the lock; the queue, the spare blocks and closing_ are
 * shared under mutex_. Emptied blocks come back through spare_, so that a long run stops
 * allocating.
 */
#include "host/files/write_behind.h"

#include <cstring>
#include <utility>

namespace host {

// thread_ is the last member declared, so the mutex, the queue and closing_ exist before run()
// uses them.
WriteBehind::WriteBehind(OutputFile& file) : file_(file), thread_([this] { run(); }) {
  filling_.reserve(BLOCK_BYTES);
}

WriteBehind::~WriteBehind() { finish(); }

void WriteBehind::write(const void* bytes, std::size_t size) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const std::size_t n = std::min(size, BLOCK_BYTES - filling_.size());
    filling_.insert(filling_.end(), from, from + n);
    from += n;
    size -= n;
    if (filling_.size() == BLOCK_BYTES) hand_over();
  }
}

void WriteBehind::hand_over() {
  std::unique_lock lock(mutex_);
  // With 4 blocks queued the caller waits here until run() takes one.
  changed_.wait(lock, [this] { return waiting_.size() < MOST_WAITING; });
  waiting_.push_back(std::move(filling_));
  if (spare_.empty()) {
    filling_ = {};
    filling_.reserve(BLOCK_BYTES);
  } else {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  changed_.notify_all();
}

void WriteBehind::finish() {
  // A second call, such as the destructor's after an explicit finish(), finds the thread joined
  // and does nothing.
  if (!thread_.joinable()) return;
  if (!filling_.empty()) hand_over();
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    // Empty here means closing: blocks still queued at finish() are written first.
    if (waiting_.empty()) return;
    std::vector<std::uint8_t> block = std::move(waiting_.front());
    waiting_.pop_front();
    changed_.notify_all();
    // The slow write happens unlocked, so that the caller can queue blocks meanwhile.
    lock.unlock();
    file_.write(block.data(), block.size());
    block.clear();
    lock.lock();
    spare_.push_back(std::move(block));
  }
}

}  // namespace host
