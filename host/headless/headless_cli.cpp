#include "host/headless/headless_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "host/files/image_files.h"
#include "host/files/output_file.h"
#include "host/files/shown_text.h"
#include "host/files/video_file.h"
#include "host/files/wav_file.h"
#include "host/headless/headless.h"
#include "host/headless/trace_line.h"

namespace host {

namespace {

class FileOutputs final : public HeadlessOutputs {
 public:
  FileOutputs(WavFile* wav, VideoFile* video, OutputFile* trace) : wav_(wav), video_(video), trace_(trace) {}
  bool screenshot(const std::string& path, const platform::Frame& frame, std::string& error) override {
    return write_png(path, frame, error);
  }
  bool video_dump(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string& error) override {
    return write_bytes(path, bytes, size, error);
  }
  void audio(const std::vector<std::int16_t>& samples) override {
    if (wav_) wav_->append(samples);
    if (video_) video_->audio(samples);
  }
  bool wants_frames() const override { return video_ != nullptr; }
  void video_frame(const platform::Frame& frame, bool unchanged) override { video_->frame(frame, unchanged); }
  bool failed() override {
    std::string error;
    if (wav_ && wav_->failed(error)) failure_ = "--wav: " + error;
    else if (trace_ && trace_->failed(error)) failure_ = "--trace: " + error;
    return !failure_.empty();
  }
  // The first output that failed, named; empty while none has.
  const std::string& failure() const { return failure_; }

 private:
  WavFile* wav_;
  VideoFile* video_;
  OutputFile* trace_;
  std::string failure_;
};

// One line for every port output and every timer interrupt.
class TraceFile final : public platform::BusObserver {
 public:
  explicit TraceFile(OutputFile& file) : file_(file) {}
  void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) override {
    char line[TRACE_LINE_ROOM];
    put(line, trace_out_line(line, cycle, port, value));
  }
  void irq(std::uint64_t cycle, int irq) override {
    char line[TRACE_LINE_ROOM];
    put(line, trace_irq_line(line, cycle, irq));
  }

 private:
  // The observer's calls return nothing, so a short write is noted on the file, and headless_main
  // deals with the outcome when it commits the trace.
  void put(const char* line, int length) {
    if (std::fwrite(line, 1, static_cast<std::size_t>(length), file_.stream()) != static_cast<std::size_t>(length))
      file_.note_failure();
  }
  OutputFile& file_;
};

// The space free to this user where a file or a descriptor's file would be
// written; false for a device or FIFO, which holds nothing.
bool space_free(const OutputTarget& where, std::uint64_t& free) {
  struct statvfs fs {};
  struct stat st {};
  if (where.descriptor >= 0) {
    if (::fstat(where.descriptor, &st) != 0 || !S_ISREG(st.st_mode) || ::fstatvfs(where.descriptor, &fs) != 0)
      return false;
  } else {
    const std::filesystem::path folder = std::filesystem::path(where.path).parent_path();
    if (where.kind != OutputTarget::file || ::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
  }
  free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

// "960.0 GiB", "12.5 MiB", "300 bytes".
std::string amount(std::uint64_t bytes) {
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

int fault(const std::string& message) {
  std::cerr << "bobblekin: " << message << '\n';
  return 2;
}

// The command line outranks the script's options line, setting by setting.
platform::MachineConfig machine_for(const Options& options, const Script& script) {
  platform::MachineConfig machine = options.machine;
  if (!options.given.machine && script.machine.machine_id) machine.machine_id = *script.machine.machine_id;
  if (!options.given.adapter && script.machine.adapter) machine.adapter = *script.machine.adapter;
  if (!options.timer_phase_given && script.machine.timer_phase) machine.timer_phase = *script.machine.timer_phase;
  return machine;
}

// Every file the run will write must be writable before anything is
// written, and each must be a file of its own: not the script, and not
// another output's, but for a device such as /dev/null, which takes any.
// The first fault, or "" with where the WAV goes, if one is asked for.
std::string outputs_fault(const Options& options, const Script& script, std::optional<OutputTarget>& wav_target) {
  struct Target { std::string named; OutputTarget where; };
  std::vector<Target> targets;
  const std::string script_name = shown_text(options.script);
  struct stat script_stat {};
  const bool script_found = ::stat(options.script.c_str(), &script_stat) == 0;
  // Not even pictures share a file: the later would silently replace the earlier.
  auto check = [&](const std::string& named, const std::string& path) {
    OutputTarget where;
    std::string error;
    if (!resolve_output(path, where, error)) return named + ": " + error;
    if (script_found && where.exists && where.key == key_of(script_stat))
      return named + ": " + shown_text(path) + " is the script itself; name another file";
    for (const Target& t : targets)
      if (t.where.key == where.key && !where.device)
        return named + ": " + shown_text(path) + " is also written by " + t.named + "; give each output a file of its own";
    targets.push_back({named, where});
    return std::string();
  };
  const std::pair<const char*, const std::string*> option_files[] = {
      {"--wav", &options.wav}, {"--trace", &options.trace}, {"--video", &options.video}};
  for (const auto& [option, path] : option_files) {
    if (path->empty()) continue;
    if (path == &options.video && !VideoFile::format_for(options.video))
      return "--video " + shown_text(options.video) + ": " + VideoFile::formats_named();
    const std::string error = check(std::string(option) + " " + shown_text(*path), *path);
    if (!error.empty()) return error;
    // An MP4 goes back to its start to write its index there when it ends.
    if (path == &options.video && VideoFile::format_for(options.video) == VideoFile::Format::mp4 &&
        targets.back().where.kind != OutputTarget::file)
      return "--video " + shown_text(options.video) +
             ": an MP4 must go back to its start once it ends, which a pipe, a FIFO or a device cannot; "
             "write a WebM (a name ending .webm) there, or name a file";
  }
  for (const Target& t : targets)
    if (!options.wav.empty() && t.named == "--wav " + shown_text(options.wav)) wav_target = t.where;
  for (const ScriptCommand& c : script.commands) {
    const std::string* path = nullptr;
    if (const auto* s = std::get_if<ScreenshotCommand>(&c.action)) path = &script.name_of(*s);
    if (const auto* d = std::get_if<DumpVideoCommand>(&c.action)) path = &script.name_of(*d);
    if (!path) continue;
    const std::string error = check(script_name + ", line " + std::to_string(c.line), *path);
    if (!error.empty()) return error;
  }
  return "";
}

// The sound the script's waits make, to choose the WAV's format up front.
std::uint64_t expected_samples(const Script& script) {
  std::uint64_t script_cycles = 0;
  for (const ScriptCommand& c : script.commands)
    if (const auto* w = std::get_if<WaitCommand>(&c.action)) script_cycles += w->cycles;
  return BandLimitedSynth::samples_before(script_cycles);
}

// The files the command line names, open to be written.
struct OpenFiles {
  std::unique_ptr<WavFile> wav;
  std::unique_ptr<VideoFile> video;
  std::unique_ptr<OutputFile> trace_file;
  std::unique_ptr<TraceFile> trace;
};

// Opens every file; 0, or the status to end with, its fault said.
int open_files(const Options& options, const Script& script, const std::optional<OutputTarget>& wav_target,
               OpenFiles& files) {
  std::string error;
  if (!options.wav.empty()) {
    const std::uint64_t samples = expected_samples(script);
    files.wav = std::make_unique<WavFile>(options.wav, BandLimitedSynth::SAMPLE_RATE, samples);
    // The script's length fixes the sound's: one that cannot fit is refused
    // now, rather than fill the disk.
    std::uint64_t free = 0;
    const std::uint64_t needed = files.wav->bytes_for(samples);
    // Status 1, as for a disk that fills during a run: no mistake of the
    // command line's, but what the disk holds.
    if (wav_target && space_free(*wav_target, free) && needed > free) {
      std::cerr << "bobblekin: --wav " << shown_text(options.wav) << ": this script's sound takes " << amount(needed)
                << ", and only " << amount(free) << " is free there; free some space, or shorten the script's waits\n";
      return 1;
    }
    if (!files.wav->open(error)) return fault("--wav: " + error);
  }
  if (!options.video.empty()) {
    files.video = std::make_unique<VideoFile>(options.video);
    if (!files.video->open(error)) return fault("--video: " + error);
  }
  if (!options.trace.empty()) {
    files.trace_file = std::make_unique<OutputFile>(options.trace);
    if (!files.trace_file->open(error)) return fault("--trace: " + error);
    files.trace = std::make_unique<TraceFile>(*files.trace_file);
  }
  return 0;
}

}  // namespace

int headless_main(const Options& options) {
  // A file too large is refused by its size, before any of it is read.
  if (struct stat st {}; ::stat(options.script.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         static_cast<std::uint64_t>(st.st_size) > LARGEST_SCRIPT)
    return fault(shown_text(options.script) + ": the script is larger than " + std::to_string(LARGEST_SCRIPT >> 20) +
                 " MiB; split it into shorter runs");
  std::ifstream in(options.script, std::ios::binary);
  if (!in) return fault("cannot read the script " + shown_text(options.script) + ": " + std::strerror(errno));
  auto parsed = parse_script(in);
  if (const auto* e = std::get_if<ScriptError>(&parsed))
    return fault(shown_text(options.script) + ", line " + std::to_string(e->line) + ": " + e->message);
  const Script& script = std::get<Script>(parsed);
  std::optional<OutputTarget> wav_target;
  if (const std::string error = outputs_fault(options, script, wav_target); !error.empty()) return fault(error);
  OpenFiles files;
  if (const int status = open_files(options, script, wav_target, files); status != 0) return status;

  FileOutputs outputs(files.wav.get(), files.video.get(), files.trace_file.get());
  const bool with_audio = files.wav != nullptr || (files.video && files.video->has_sound());
  std::string error =
      run_headless(script, machine_for(options, script), outputs, files.trace.get(), with_audio, options.raw_sound);
  // A write that failed stops the run there; nothing of the outputs is kept.
  if (!outputs.failure().empty()) error = outputs.failure();
  else if (!error.empty()) error = shown_text(options.script) + ", " + error;
  if (error.empty() && files.wav && !files.wav->finish(error)) error = "--wav: " + error;
  if (error.empty() && files.trace_file && !files.trace_file->commit(error)) error = "--trace: " + error;
  if (error.empty() && files.video && !files.video->finish(error)) error = "--video: " + error;
  if (!error.empty()) {
    std::cerr << "bobblekin: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
