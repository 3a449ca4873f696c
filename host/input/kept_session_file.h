#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/input/kept_session.h"

namespace host {

// The window's kept session, in a file of its own (see kept_session_path).
// Every key is appended to it, and handed to the system, as it is pressed,
// so a crash or a kill loses nothing; the system is asked to put it on the
// disk at most a second later (from a thread of its own, so that the window
// never waits on the disk), so a power cut loses at most the last second.
//
// A new session's file appears whole, with its machine, or not at all, as
// the output files do; it and its folder are the user's alone.
class KeptSessionFile {
 public:
  explicit KeptSessionFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~KeptSessionFile();
  KeptSessionFile(const KeptSessionFile&) = delete;
  KeptSessionFile& operator=(const KeptSessionFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Makes the folder, the user's alone, and takes the session for this run:
  // false, saying so, while another window keeps one there (it would be
  // written by two at once).
  bool claim(std::string& error);

  // The session kept there for `machine` (its id and adapter), if there is
  // one. One that cannot be read, or was kept on another machine, is set
  // aside (see set_aside) with one line on `err` saying so, and none is
  // given: the program starts afresh.
  std::optional<KeptSession> load(const platform::MachineConfig& machine, std::ostream& err);
  // Sets the file aside as a session this build replays differently.
  void refuse_replay(std::ostream& err);

  // Starts keeping a new session, in place of any kept before.
  bool start(const platform::MachineConfig& config, std::string& error);
  // Goes on keeping `kept`, as load() gave it.
  bool go_on(const KeptSession& kept, std::string& error);
  // A key at `cycle`, pressed on the screen `screen`.
  void key(platform::KeyPress key, std::uint64_t cycle, std::uint32_t screen);
  // Ends keeping: the session ran to `cycle`, which is kept too.
  void stop(std::uint64_t cycle);
  // Ends keeping, and removes the file: the next start is afresh.
  void forget();
  // The first write that failed, once: empty if none has.
  std::string take_failure();

 private:
  bool open_for_appending(std::string& error);
  void append(const std::string& text);
  void close();
  void keep_on_disk();

  std::filesystem::path path_;
  int folder_ = -1;  // held locked while this run keeps the session
  std::optional<KeptSessionLines> lines_;
  int fd_ = -1;
  std::string failure_;
  bool failure_told_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool unsynced_ = false;
  bool closing_ = false;
  std::thread syncer_;
};

}  // namespace host
