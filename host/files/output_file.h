#pragma once
#include <atomic>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace host {

// Where the bytes for an output path go. A symbolic link is followed to its
// target; a character device (such as /dev/null) or a FIFO is written in
// place; a descriptor the caller handed over (/dev/stdout or -, /dev/fd/3,
// /proc/self/fd/3) is written through that very descriptor, at its place
// and appending if it was opened to append, whatever file is behind it; any
// other file appears under its name only once it is complete.
struct OutputTarget {
  enum Kind { file, in_place };
  Kind kind = file;
  std::string path;  // the file written: the link's target, for a link
  int descriptor = -1;  // an inherited descriptor written through, or -1
  // The same output named twice has the same key: the device and inode of
  // what is there, or the target's absolute path for what is not there yet.
  std::string key;
  bool exists = false;
  bool device = false;  // a character device: any number of outputs may share it
  // A file replaced: what its successor takes from it.
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The key of a file that is there (see OutputTarget::key).
std::string key_of(const struct stat& st);

// Called first thing: a standard descriptor (0, 1, 2) that was closed is
// given /dev/null, so that no file the program opens takes its number and is
// written as /dev/stdout; naming it as an output is refused as not open.
void hold_standard_descriptors();

// Whether something can be written at this path, and where it would go. As
// the shell's > would have it, a file the user may not write is refused; so
// is one with other hard links, which a new file under its name would leave
// holding the old content.
bool resolve_output(const std::string& path, OutputTarget& target, std::string& error);

// Whether a file could be written at this path: its folder exists and takes
// files, or it is a device or FIFO that can be written.
bool output_path_usable(const std::string& path, std::string& error);

// A file that appears under its name only once it is complete. It is written
// unnamed in its folder where the file system allows (so that however the run
// ends, none is left), else beside it under a temporary name, which is removed
// if the run is dropped unfinished or ended by a signal that ends a program
// (where nothing else in the program answers the signal: a front end with
// an orderly close of its own keeps it, and finishes or drops its files).
// A file replaced keeps its mode, and its owner and group where the user
// may give them. Devices, FIFOs and descriptors are written in place.
class OutputFile {
 public:
  // `replace`: the file named is the one written, whatever was there.
  // `new_name`: a name nothing holds yet, never a file already there: the
  // first of PATH, then -2, -3 ... before its extension, taken only at
  // commit() and never as an empty file before.
  enum class Naming { replace, new_name };
  explicit OutputFile(std::string path, Naming naming = Naming::replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(std::string& error);
  std::FILE* stream() { return stream_; }
  // Devices and FIFOs cannot go back to fill in a header.
  bool seekable() const { return target_.kind == OutputTarget::file; }
  // Whether the start of what is written here can be gone back to: a file,
  // or a descriptor on a file that is not opened to append; and going there.
  bool can_go_back() const { return seekable() || descriptor_start_ >= 0; }
  bool go_back_to_start();
  // Whether a write has failed, from any thread; the reason as commit() gives it.
  bool failed(std::string& error) const;
  // Writes all the bytes or notes why not; commit() reports it.
  void write(const void* bytes, std::size_t size);
  // Notes that writing through stream() failed, with errno as it is now.
  void note_failure();
  bool commit(std::string& error);
  // The name asked for; once committed, the name taken.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Naming naming_;
  OutputTarget target_;
  std::string temporary_;  // a named temporary file, where unnamed ones are not had
  int cleanup_slot_ = -1;
  std::FILE* stream_ = nullptr;
  std::atomic<int> failure_ = 0;  // the errno of the first failed write
  off_t descriptor_start_ = -1;    // where a seekable descriptor's file stood at open()

  std::string cannot_write(int error_number) const;
  void drop();
  void keep_what_the_old_file_had();
  bool name_unnamed(std::string& error);
  bool take_new_name(std::string& error);
};

}  // namespace host
