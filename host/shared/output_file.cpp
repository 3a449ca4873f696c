/*
 * Writes a regular file so that the target path gets its new content whole or not at all. open
 * resolves the path and starts a temporary file in the target's folder, write fills it and
 * remembers the first failure, and commit flushes, closes and renames it into place; an object
 * destroyed before that discards the temporary. Devices and FIFOs are written directly instead.
 * open must succeed before write or commit, which use its stream. Named temporaries are also
 * entered in a fixed table that a signal handler reads to delete them.
 */
#include "host/shared/output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/shared/shown_text.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Named temporary files to remove should the run be ended by a signal. The
// handler may only read what is already written, so each slot's name is
// complete before the slot is marked used.
constexpr std::size_t CLEANUP_SLOTS = 16;
constexpr std::size_t CLEANUP_NAME = 4096;
char cleanup_names[CLEANUP_SLOTS][CLEANUP_NAME];
volatile std::sig_atomic_t cleanup_used[CLEANUP_SLOTS];
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (std::size_t i = 0; i < CLEANUP_SLOTS; ++i)
    if (cleanup_used[i]) ::unlink(cleanup_names[i]);
  // Ended as the signal would have ended it, for whoever waits on the run.
  std::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and ends the process
  // once the handler returns.
  std::raise(signal_number);
}

void install_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int s : CLEANUP_SIGNALS) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: the run was meant to outlive it
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int t : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, t);
    ::sigaction(s, &action, nullptr);
  }
}

// Gives the slot, or -1 when the name is too long or all 16 slots are taken; the file is then
// still written, just without removal on a signal.
int register_cleanup(const std::string& name) {
  if (name.size() >= CLEANUP_NAME) return -1;
  install_cleanup();
  for (std::size_t i = 0; i < CLEANUP_SLOTS; ++i) {
    if (cleanup_used[i]) continue;
    std::memcpy(cleanup_names[i], name.c_str(), name.size() + 1);
    // Keeps the compiler from moving the flag ahead of the copy, which would let the handler read
    // half a name.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup_used[i] = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void unregister_cleanup(int& slot) {
  if (slot >= 0) cleanup_used[slot] = 0;
  slot = -1;
}

std::string key_of(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Where a path that names nothing yet would be created: through any chain of
// dangling links to the name at the end.
bool dangling_target(const std::string& path, std::string& target, std::string& error) {
  fs::path p = path;
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p.string();
      return true;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative link counts from the folder it lies in: out/a.wav linking to ../b.wav leads to
    // out/../b.wav.
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = shown_text(path) + " is a chain of too many links; name a file";
  return false;
}

}  // namespace

bool resolve_output(const std::string& path, OutputTarget& target, std::string& error) {
  target = OutputTarget{};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    target.exists = true;
    target.key = key_of(st);
    if (S_ISDIR(st.st_mode)) {
      error = shown_text(path) + " is a folder; name a file to write";
      return false;
    }
    // A rename would put a regular file in the place of /dev/null or a FIFO, so these are opened
    // themselves and need no check of the folder.
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      target.kind = OutputTarget::in_place;
      target.device = S_ISCHR(st.st_mode);
      target.path = path;
      if (::access(path.c_str(), W_OK) != 0) {
        error = shown_text(path) + " cannot be written to";
        return false;
      }
      return true;
    }
    if (!S_ISREG(st.st_mode)) {
      error = shown_text(path) + " is not a file; name a file, a character device or a FIFO";
      return false;
    }
    std::error_code ec;
    // Follows links to the real file, so that the rename replaces that file and leaves the link
    // standing.
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
      error = "cannot write " + shown_text(path) + ": " + ec.message();
      return false;
    }
    target.path = real.string();
  } else {
    if (!dangling_target(path, target.path, error)) return false;
    std::error_code ec;
    target.key = fs::weakly_canonical(fs::absolute(target.path, ec), ec).string();
  }
  const fs::path p(target.path);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "the folder " + shown_text(folder.string()) + " does not exist; create it first";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    error = "the folder " + shown_text(folder.string()) + " cannot be written to";
    return false;
  }
  return true;
}

bool output_path_usable(const std::string& path, std::string& error) {
  OutputTarget target;
  return resolve_output(path, target, error);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { drop(); }

// May be called more than once, as each step resets what it released; after a successful commit it
// finds nothing to do. An unnamed temporary vanishes when its stream is closed.
void OutputFile::drop() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  unregister_cleanup(cleanup_slot_);
}

std::string OutputFile::cannot_write(int error_number) const {
  return "cannot write " + shown_text(path_) + ": " + std::strerror(error_number);
}

bool OutputFile::open(std::string& error) {
  if (!resolve_output(path_, target_, error)) return false;
  int fd = -1;
  if (target_.kind == OutputTarget::in_place) {
    fd = ::open(target_.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    const fs::path p(target_.path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
#ifdef O_TMPFILE
    // A file with no name disappears by itself if the process ends. It is made in the target's
    // folder because linking and renaming work only within one file system.
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
      // No unnamed files here: a named one beside the target, removed on a signal.
      static int made = 0;
      temporary_ = target_.path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
      cleanup_slot_ = register_cleanup(temporary_);
      fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int e = errno;
        // Nothing was made under this name, so drop must not unlink it; errno is kept across the
        // cleanup for the message.
        temporary_.clear();
        unregister_cleanup(cleanup_slot_);
        errno = e;
      }
    }
  }
  if (fd < 0 || !(stream_ = ::fdopen(fd, "wb"))) {
    error = cannot_write(errno);
    if (fd >= 0) ::close(fd);
    drop();
    return false;
  }
  return true;
}

void OutputFile::write(const void* bytes, std::size_t size) {
  if (failure_ == 0 && size > 0 && std::fwrite(bytes, 1, size, stream_) != size) note_failure();
}

void OutputFile::note_failure() {
  // Later failures do not replace the first. EIO stands in when errno is 0, since a 0 here would
  // mean no failure.
  if (failure_ == 0) failure_ = errno != 0 ? errno : EIO;
}

bool OutputFile::commit(std::string& error) {
  // Bytes may still wait in the stream's buffer, so a full disk can first show here.
  if (failure_ == 0 && std::fflush(stream_) != 0) note_failure();
  if (failure_ == 0 && std::ferror(stream_)) failure_ = EIO;
  if (failure_ != 0) {
    error = cannot_write(failure_);
    drop();
    return false;
  }
  if (target_.kind == OutputTarget::file && temporary_.empty()) {
    // The unnamed file gets a name beside the target for the moment of the rename.
    static int made = 0;
    // The n keeps these names apart from those of open, which has its own counter:
    // out.wav.part-4242-n1 beside out.wav.part-4242-1.
    const std::string named = target_.path + ".part-" + std::to_string(::getpid()) + "-n" + std::to_string(++made);
    cleanup_slot_ = register_cleanup(named);
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream_));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = cannot_write(errno);
      drop();
      return false;
    }
    temporary_ = named;
  }
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  // fclose gives up the stream even when it fails, so drop must not close it again.
  stream_ = nullptr;
  if (!closed) {
    error = cannot_write(close_error);
    drop();
    return false;
  }
  if (target_.kind == OutputTarget::file) {
    if (std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
      error = cannot_write(errno);
      drop();
      return false;
    }
    temporary_.clear();
    unregister_cleanup(cleanup_slot_);
  }
  return true;
}

}  // namespace host
