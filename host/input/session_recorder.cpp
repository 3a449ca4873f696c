#include "host/input/session_recorder.h"

#include <cstdio>

#include "host/files/late_writes.h"
#include "host/input/script.h"

namespace host {

SessionRecorder::SessionRecorder(std::string path, const platform::MachineConfig& config, OutputFile::Naming naming)
    : path_(std::move(path)), config_(config), naming_(naming) {}

SessionRecorder::~SessionRecorder() {
  // A recorder dropped without a stop, as when the window closes: what was
  // recorded is kept, ending with the last key.
  if (!recording()) return;
  std::string ignored;
  stop(written_to_, ignored);
}

bool SessionRecorder::open(std::string& error) {
  body_.clear();
  written_to_ = 0;
  // A FIFO holds its writer until something reads it: it is written at the
  // stop, by a thread of its own, and meanwhile only known to be writable.
  OutputTarget where;
  if (naming_ == OutputFile::Naming::replace && resolve_output(path_, where, error) &&
      where.kind == OutputTarget::in_place && !where.device && where.descriptor < 0) {
    to_fifo_ = true;
    return true;
  }
  auto file = std::make_unique<OutputFile>(path_, naming_);
  if (!file->open(error)) return false;
  file_ = std::move(file);
  return true;
}

void SessionRecorder::press(platform::KeyPress key, std::uint64_t cycle) {
  if (!recording()) return;
  if (cycle > written_to_) {
    body_ += "wait " + std::to_string(cycle - written_to_) + "cycles\n";
    written_to_ = cycle;
  }
  char line[48];
  // The character beside it, for a reader, where it is one to show.
  if (key.character > 0x20 && key.character < 0x7F)
    std::snprintf(line, sizeof line, "press %02x%02x  # %c\n", key.scan, key.character, key.character);
  else
    std::snprintf(line, sizeof line, "press %02x%02x\n", key.scan, key.character);
  body_ += line;
}

std::string SessionRecorder::script(std::uint64_t cycle) const {
  std::string text = script_options_line(config_) + "\n";
  text += "# A recorded session: every key at the cycle it was pressed. Replay it with\n";
  text += "#   bobblekin --headless --script THIS_FILE\n";
  text += body_;
  if (cycle > written_to_) text += "wait " + std::to_string(cycle - written_to_) + "cycles\n";
  return text;
}

bool SessionRecorder::stop(std::uint64_t cycle, std::string& error) {
  if (!recording()) {
    error = "no session is being recorded";
    return false;
  }
  const std::string text = script(cycle);
  if (to_fifo_) {
    to_fifo_ = false;
    write_when_read(path_, text, "bobblekin: the session recording " + path_ + " is lost: ");
    return true;
  }
  file_->write(text.data(), text.size());
  const bool written = file_->commit(error);
  if (written) path_ = file_->path();
  file_.reset();
  return written;
}

}  // namespace host
