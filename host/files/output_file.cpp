#include "host/files/output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files/shown_text.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Named temporary files to remove should the run be ended by a signal. The
// handler may only read what is already written, so each slot's name is
// complete before the slot is marked used; a slot is taken in one step, as
// outputs may be opened from more than one thread.
constexpr std::size_t CLEANUP_SLOTS = 16;
constexpr std::size_t CLEANUP_NAME = 4096;
char cleanup_names[CLEANUP_SLOTS][CLEANUP_NAME];
enum SlotState : int { slot_free, slot_filling, slot_used };
std::atomic<int> cleanup_used[CLEANUP_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
// Those that end a program unless answered (SIGKILL cannot be).
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT,
                                   SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (std::size_t i = 0; i < CLEANUP_SLOTS; ++i)
    if (cleanup_used[i].load() == slot_used) ::unlink(cleanup_names[i]);
  // Ended as the signal would have ended it, for whoever waits on the run.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_cleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int s : CLEANUP_SIGNALS) {
      struct sigaction old {};
      ::sigaction(s, nullptr, &old);
      // Only a signal nothing answers yet. One ignored (as under nohup) was
      // meant to leave the run going; one with a handler belongs to a front
      // end that closes in order and finishes or drops its own files.
      if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_temporaries_and_end;
      sigemptyset(&action.sa_mask);
      for (const int t : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, t);
      ::sigaction(s, &action, nullptr);
    }
  });
}

int register_cleanup(const std::string& name) {
  if (name.size() >= CLEANUP_NAME) return -1;
  install_cleanup();
  for (std::size_t i = 0; i < CLEANUP_SLOTS; ++i) {
    int free = slot_free;
    if (!cleanup_used[i].compare_exchange_strong(free, slot_filling)) continue;
    std::memcpy(cleanup_names[i], name.c_str(), name.size() + 1);
    cleanup_used[i].store(slot_used);
    return static_cast<int>(i);
  }
  return -1;
}

void unregister_cleanup(int& slot) {
  if (slot >= 0) cleanup_used[slot].store(slot_free);
  slot = -1;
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
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = shown_text(path) + " is a chain of too many links; name a file";
  return false;
}

// The standard descriptors that were closed when the program started,
// now held by /dev/null (see hold_standard_descriptors).
bool standard_closed[3] = {false, false, false};

// The descriptor a name stands for, as the shell hands them over:
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N.
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "/dev/stdout" || path == "-") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const char* first = path.data() + prefix.size();
    const char* last = path.data() + path.size();
    int fd = -1;
    const auto [end, ec] = std::from_chars(first, last, fd);
    if (ec == std::errc{} && end == last && first != last && fd >= 0) return fd;
  }
  return std::nullopt;
}

bool resolve_descriptor(const std::string& path, int fd, OutputTarget& target, std::string& error) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fstat(fd, &st) != 0 || (fd <= 2 && standard_closed[fd])) {
    error = shown_text(path) + " is a descriptor that is not open; open it for writing, or name a file";
    return false;
  }
  if ((flags & O_ACCMODE) == O_RDONLY || S_ISDIR(st.st_mode)) {
    error = shown_text(path) + " is a descriptor open for reading only; open it for writing, or name a file";
    return false;
  }
  target.kind = OutputTarget::in_place;
  target.path = path;
  target.descriptor = fd;
  target.exists = true;
  target.key = key_of(st);
  target.device = S_ISCHR(st.st_mode);
  return true;
}

// The longest name one entry of this folder may have.
std::size_t name_max(const std::string& folder) {
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : 255;
}

std::string folder_of(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : ".";
}

// A temporary name beside `path`, unique to this process and `tag`. Any name
// the folder takes has one: the temporary gives up the end of the name
// rather than be longer than an entry may be.
std::string temporary_beside(const std::string& path, const std::string& tag) {
  const fs::path p(path);
  const std::string suffix = ".part-" + std::to_string(::getpid()) + "-" + tag;
  std::string name = p.filename().string();
  const std::size_t most = name_max(folder_of(path));
  if (name.size() + suffix.size() > most) name.resize(most > suffix.size() ? most - suffix.size() : 0);
  return (p.parent_path() / (name + suffix)).string();
}

// PATH for n = 1, else PATH with -n before its extension.
std::string numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string())).string();
}

}  // namespace

std::string key_of(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    standard_closed[fd] = true;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

bool resolve_output(const std::string& path, OutputTarget& target, std::string& error) {
  target = OutputTarget{};
  if (const auto fd = descriptor_named(path)) return resolve_descriptor(path, *fd, target, error);
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  // Only a name that is not there yet is made; any other reason is named.
  // (A name too long for its folder is named further on, with its limit.)
  if (!there && errno == ENAMETOOLONG && path.size() >= PATH_MAX) {
    error = shown_text(path) + " is longer than the " + std::to_string(PATH_MAX) + " bytes a path may be; shorten it";
    return false;
  }
  if (!there && errno != ENOENT && errno != ENAMETOOLONG) {
    error = "cannot write " + shown_text(path) + ": " + std::strerror(errno);
    return false;
  }
  if (there) {
    target.exists = true;
    target.key = key_of(st);
    if (S_ISDIR(st.st_mode)) {
      error = shown_text(path) + " is a folder; name a file to write";
      return false;
    }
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
    if (::access(path.c_str(), W_OK) != 0) {
      error = shown_text(path) + " may not be written (" + std::strerror(errno) +
              "); change its permissions or name another file";
      return false;
    }
    if (st.st_nlink > 1) {
      error = shown_text(path) + " has other hard links, which would keep the old content; remove it first or name another file";
      return false;
    }
    target.mode = st.st_mode & 07777;
    target.owner = st.st_uid;
    target.group = st.st_gid;
    std::error_code ec;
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
  // Refused now rather than after the whole run.
  const std::size_t most = name_max(folder.string());
  if (p.filename().string().size() > most) {
    error = "the name " + shown_text(p.filename().string()) + " is longer than the " + std::to_string(most) +
            " bytes its folder takes; shorten it";
    return false;
  }
  return true;
}

bool output_path_usable(const std::string& path, std::string& error) {
  OutputTarget target;
  return resolve_output(path, target, error);
}

OutputFile::OutputFile(std::string path, Naming naming) : path_(std::move(path)), naming_(naming) {}

OutputFile::~OutputFile() { drop(); }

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
  if (naming_ == Naming::new_name) {
    // Only the folder matters: what is under the name now is never touched.
    target_ = OutputTarget{};
    target_.path = path_;
  } else if (!resolve_output(path_, target_, error)) {
    return false;
  }
  int fd = -1;
  if (target_.descriptor >= 0) {
    // The caller's own descriptor, shared: its place in the file, and its
    // appending, are the caller's.
    fd = ::fcntl(target_.descriptor, F_DUPFD_CLOEXEC, 3);
  } else if (target_.kind == OutputTarget::in_place) {
    fd = ::open(target_.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    const std::string folder = folder_of(target_.path);
#ifdef O_TMPFILE
    // The tests turn unnamed files off, to try the named temporaries of a
    // file system that has none.
    if (!std::getenv("BOBBLEKIN_NO_UNNAMED_FILES")) fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
      // No unnamed files here: a named one beside the target, removed on a signal.
      static std::atomic<int> made = 0;
      temporary_ = temporary_beside(target_.path, std::to_string(++made));
      cleanup_slot_ = register_cleanup(temporary_);
      fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int e = errno;
        temporary_.clear();
        unregister_cleanup(cleanup_slot_);
        errno = e;
      }
    }
  }
  if (fd >= 0 && target_.descriptor >= 0) {
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0)
      descriptor_start_ = ::lseek(fd, 0, SEEK_CUR);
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
  int none = 0;
  failure_.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

bool OutputFile::go_back_to_start() {
  if (!can_go_back()) return false;
  if (std::fseek(stream_, descriptor_start_ >= 0 ? descriptor_start_ : 0, SEEK_SET) == 0) return true;
  note_failure();
  return false;
}

bool OutputFile::failed(std::string& error) const {
  const int failure = failure_.load();
  if (failure == 0) return false;
  error = cannot_write(failure);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (failure_ == 0 && std::fflush(stream_) != 0) note_failure();
  if (failure_ == 0 && std::ferror(stream_)) failure_ = EIO;
  if (failure_ != 0) {
    error = cannot_write(failure_);
    drop();
    return false;
  }
  const bool to_file = target_.kind == OutputTarget::file;
  if (to_file && naming_ == Naming::new_name) return take_new_name(error);
  if (to_file && target_.exists) keep_what_the_old_file_had();
  if (to_file && temporary_.empty() && !name_unnamed(error)) return false;
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  stream_ = nullptr;
  if (!closed) {
    error = cannot_write(close_error);
    drop();
    return false;
  }
  if (to_file) {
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

// The owner first, which may clear the set-ID bits, then the mode. Another
// user's file is replaced by one of the user's own, as an editor does; the
// group, where the user is in it, stays.
void OutputFile::keep_what_the_old_file_had() {
  const int fd = ::fileno(stream_);
  if (::fchown(fd, target_.owner, target_.group) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), target_.group);
  (void)!::fchmod(fd, target_.mode);
}

// The unnamed file gets a name beside the target for the moment of the rename.
bool OutputFile::name_unnamed(std::string& error) {
  static std::atomic<int> made = 0;
  const std::string named = temporary_beside(target_.path, "n" + std::to_string(++made));
  cleanup_slot_ = register_cleanup(named);
  const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream_));
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    error = cannot_write(errno);
    drop();
    return false;
  }
  temporary_ = named;
  return true;
}

// Links the finished file under the first free name; a link never replaces,
// so another program's file, or another copy of this one's, is safe. A file
// system without links moves the temporary file there, still without
// replacing what is there, or, where it cannot promise that either, only
// once it has looked and found nothing under the name.
bool OutputFile::take_new_name(std::string& error) {
  const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream_));
  bool folder_made = false;
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = numbered(path_, n);
    int linked = temporary_.empty()
                     ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW)
                     : ::link(temporary_.c_str(), name.c_str());
    if (linked != 0 && errno != EEXIST && !temporary_.empty()) {
      linked = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
      struct stat st {};
      if (linked != 0 && (errno == EINVAL || errno == ENOSYS)) {
        if (::lstat(name.c_str(), &st) == 0) errno = EEXIST;
        else linked = std::rename(temporary_.c_str(), name.c_str());
      }
      if (linked == 0) temporary_.clear();
    }
    if (linked != 0 && errno == EEXIST) continue;
    // The folder was removed while the file was written (an unnamed one
    // lives on without it): made again, as a new capture would make it.
    if (linked != 0 && errno == ENOENT && temporary_.empty() && !folder_made) {
      folder_made = true;
      std::error_code ec;
      fs::create_directories(folder_of(name), ec);
      --n;
      continue;
    }
    if (linked != 0) break;
    const bool closed = std::fclose(stream_) == 0;
    const int close_error = errno;
    stream_ = nullptr;
    if (!closed) {
      ::unlink(name.c_str());
      error = cannot_write(close_error);
      drop();
      return false;
    }
    drop();  // the temporary name, where there was one; the file stays under its own
    path_ = name;
    return true;
  }
  error = errno == EEXIST ? "cannot write " + shown_text(path_) + ": a thousand files of that name are there; move some away"
                          : cannot_write(errno);
  drop();
  return false;
}

}  // namespace host
