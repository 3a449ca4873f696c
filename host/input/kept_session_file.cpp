/*
 * Keeps the running session in a file that is appended to key by key, while a second thread brings
 * it to the disk. A run claims the folder, may load what is there, and then calls start for a new
 * session or go_on for the loaded one; both end in open_for_appending, which starts the thread.
 * From then until close, fd_ is open and the thread runs. append and keep_on_disk share only fd_
 * and two flags, and the flags are guarded by mutex_.
 */
#include "host/input/kept_session_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files/output_file.h"
#include "host/files/set_aside.h"
#include "host/input/script.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// How long a key may wait in the system's memory before it is on the disk.
constexpr std::chrono::seconds SYNC_AT_MOST_EVERY{1};

// For the message only: an id without a name here appears as its decimal number, and only the
// monochrome adapter is mentioned.
std::string machine_name(const platform::MachineConfig& config) {
  const std::string machine = config.machine_id == platform::PCJR_MACHINE_ID ? "PCjr"
                              : config.machine_id == platform::PC_MACHINE_ID ? "PC"
                                                                             : "machine " + std::to_string(config.machine_id);
  return config.adapter == platform::Adapter::mda ? machine + " with a monochrome adapter" : machine;
}

void tell_set_aside(const fs::path& path, const std::string& problem, std::string_view why, std::ostream& err) {
  const std::optional<fs::path> aside = set_aside(path, why);
  err << "bobblekin: the kept session " << path.string() << " " << problem << "; starting afresh"
      << (aside ? ", the session kept as " + aside->string() : "") << ".\n";
}

}  // namespace

// Ends the thread and the file before the folder's lock goes, so another window cannot take the
// session while this one still writes. The time since the last key is not written here; only
// stop() does that.
KeptSessionFile::~KeptSessionFile() {
  close();
  if (folder_ >= 0) ::close(folder_);
}

bool KeptSessionFile::claim(std::string& error) {
  const fs::path folder = path_.parent_path();
  std::error_code ec;
  // A folder that could not be made shows up as a failure of the open below.
  fs::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error = "cannot keep the session in " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  // The lock is on the folder, not on the session's file, since start() replaces that file and
  // forget() removes it. It is not waited for, and lasts until the descriptor is closed.
  if (::flock(folder_, LOCK_EX | LOCK_NB) != 0) {
    ::close(folder_);
    folder_ = -1;
    error = "another bobblekin window keeps its session in " + folder.string() + ", so this one keeps none";
    return false;
  }
  return true;
}

std::optional<KeptSession> KeptSessionFile::load(const platform::MachineConfig& machine, std::ostream& err) {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return std::nullopt;
  std::ifstream in(path_, std::ios::binary);
  // Stays empty for a file over the limit; read_kept_session then refuses it, and it is set aside
  // as damaged.
  std::string text;
  // A file past a script's size is no session this program kept.
  if (in && fs::file_size(path_, ec) <= LARGEST_SCRIPT) text.assign(std::istreambuf_iterator<char>(in), {});
  if (!in && !in.eof()) {
    err << "bobblekin: cannot read the kept session " << path_.string() << "; starting afresh.\n";
    return std::nullopt;
  }
  auto read = read_kept_session(text);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    tell_set_aside(path_, "is damaged (" + *problem + ")", "damaged", err);
    return std::nullopt;
  }
  KeptSession& kept = std::get<KeptSession>(read);
  // The timer's phase is not compared: the kept one is returned with the session, and go_on()
  // carries on with it.
  if (kept.config.machine_id != machine.machine_id || kept.config.adapter != machine.adapter) {
    tell_set_aside(path_, "was played on the " + machine_name(kept.config) + ", not the " + machine_name(machine),
                   kept.config.machine_id == platform::PCJR_MACHINE_ID ? "pcjr" : "pc", err);
    return std::nullopt;
  }
  // kept refers into the local variant, so without the move the whole list of keys would be
  // copied.
  return std::move(kept);
}

void KeptSessionFile::refuse_replay(std::ostream& err) {
  close();
  tell_set_aside(path_, "replays differently in this build of bobblekin", "other-build", err);
}

bool KeptSessionFile::start(const platform::MachineConfig& config, std::string& error) {
  close();
  lines_.emplace(config);
  const std::string header = lines_->header();
  // Whole or not at all: the old session, or the new one's first lines.
  OutputFile file(path_.string());
  if (!file.open(error)) return false;
  file.write(header.data(), header.size());
  if (!file.commit(error)) return false;
  // Opened by its path only after the commit, so that the keys go to the new file.
  return open_for_appending(error);
}

bool KeptSessionFile::go_on(const KeptSession& kept, std::string& error) {
  close();
  // Counting goes on from the kept end: with an end of 900, a key at 1000 writes a wait of 100.
  lines_.emplace(kept.config, kept.end);
  // What followed the last whole line is left behind, so that the next key
  // starts a line of its own.
  if (::truncate(path_.c_str(), static_cast<off_t>(kept.length)) != 0) {
    error = "cannot write " + path_.string() + ": " + std::strerror(errno);
    return false;
  }
  return open_for_appending(error);
}

bool KeptSessionFile::open_for_appending(std::string& error) {
  // Does not create the file: start() has just written it, or go_on() has just cut it to length.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    error = "cannot write " + path_.string() + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd_, 0600);
  // Set without the lock, as close() has joined any earlier thread. closing_ is still true after a
  // close, and left so it would end the new thread at once.
  closing_ = false;
  unsynced_ = false;
  syncer_ = std::thread([this] { keep_on_disk(); });
  return true;
}

void KeptSessionFile::key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen) {
  // fd_ is opened only after lines_ is filled, so this check covers both. Keys that come after a
  // stop or a failed start are dropped.
  if (fd_ >= 0) append(lines_->key(key, cycle, screen));
}

void KeptSessionFile::stop(std::uint64_t cycle) {
  if (fd_ >= 0) append(lines_->until(cycle));
  close();
}

void KeptSessionFile::forget() {
  close();
  std::error_code ec;
  fs::remove(path_, ec);
}

std::string KeptSessionFile::take_failure() {
  // Only the first failure is held, and it is told once, however many writes fail after it.
  if (failure_told_ || failure_.empty()) return "";
  failure_told_ = true;
  return failure_;
}

void KeptSessionFile::append(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was taken.
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (failure_.empty()) failure_ = "cannot keep the session in " + path_.string() + ": " + std::strerror(errno);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  if (text.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    // Raised only after the write, so that the sync it asks for covers this text.
    unsynced_ = true;
  }
  changed_.notify_one();
}

void KeptSessionFile::keep_on_disk() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return unsynced_ || closing_; });
    // closing_ alone does not end the thread: with a key still unsynced it goes round once more,
    // syncs, and then returns.
    if (!unsynced_) return;
    // Lowered before the sync, so that a key written during it raises the flag again and gets a
    // sync of its own.
    unsynced_ = false;
    // Let go during the sync, or append() would wait on the disk for the mutex.
    lock.unlock();
    ::fdatasync(fd_);
    // The pause below looks only at closing_, so new keys gather meanwhile: with keys at 0, 0.3
    // and 0.6 seconds, the first is synced at once and the other two together about a second
    // later.
    lock.lock();
    // At most once a second, but at once when closing.
    changed_.wait_for(lock, SYNC_AT_MOST_EVERY, [this] { return closing_; });
  }
}

void KeptSessionFile::close() {
  if (fd_ < 0) return;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_one();
  // Joined before the descriptor is closed, since the thread may still be syncing it.
  syncer_.join();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace host
