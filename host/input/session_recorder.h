#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/files/output_file.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

// A session kept as a headless script that plays it again exactly: the
// machine on the options line at the top, then every key at the cycle it was
// pressed. A run is a pure function of its machine, its timer phase and its
// keys with their cycles, so the replay takes each key on the very cycle the
// session did, and its screens, port outputs and sound are the session's.
//
// The file is claimed when the recording starts and appears under its name,
// whole, only at the stop (or when the recorder goes, if it was not stopped);
// a session ended any other way leaves none. A FIFO is written at the stop
// by a thread of its own, whenever its reader comes (see late_writes.h).
class SessionRecorder {
 public:
  // `config` is the machine as it was powered on, with this power-on's timer phase.
  SessionRecorder(std::string path, const platform::MachineConfig& config,
                  OutputFile::Naming naming = OutputFile::Naming::replace);
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // Claims the file, so that a folder that cannot be written is heard of now.
  bool open(std::string& error);
  // A key handed to the machine at `cycle`, its now() when press_key() was
  // called. Cycles never go back; a key at an earlier cycle is taken as at
  // the last one.
  void press(platform::KeyPress key, std::uint64_t cycle);
  // Ends the session at `cycle` and writes the file. False, with the reason,
  // if it could not be written; nothing is left under its name then.
  bool stop(std::uint64_t cycle, std::string& error);
  bool recording() const { return file_ != nullptr || to_fifo_; }
  // The script as it would be written at a stop at `cycle`.
  std::string script(std::uint64_t cycle) const;
  // The name asked for; once stopped, the name taken.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::MachineConfig config_;
  OutputFile::Naming naming_;
  std::unique_ptr<OutputFile> file_;
  bool to_fifo_ = false;  // written at the stop, when the FIFO is read
  std::string body_;            // the commands so far
  std::uint64_t written_to_ = 0;  // the cycle the commands so far wait until
};

}  // namespace host
