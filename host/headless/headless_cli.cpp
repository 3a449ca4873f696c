#include "host/headless/headless_cli.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <sys/stat.h>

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
  FileOutputs(WavFile* wav, VideoFile* video) : wav_(wav), video_(video) {}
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

 private:
  WavFile* wav_;
  VideoFile* video_;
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
  void put(const char* line, int length) {
    if (std::fwrite(line, 1, static_cast<std::size_t>(length), file_.stream()) != static_cast<std::size_t>(length))
      file_.note_failure();
  }
  OutputFile& file_;
};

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
// The first fault, or "".
std::string outputs_fault(const Options& options, const Script& script) {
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
  }
  for (const ScriptCommand& c : script.commands) {
    const std::string* path = nullptr;
    if (const auto* s = std::get_if<ScreenshotCommand>(&c.action)) path = &s->path;
    if (const auto* d = std::get_if<DumpVideoCommand>(&c.action)) path = &d->path;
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

// "" with every file open, or the fault.
std::string open_files(const Options& options, const Script& script, OpenFiles& files) {
  std::string error;
  if (!options.wav.empty()) {
    files.wav = std::make_unique<WavFile>(options.wav, BandLimitedSynth::SAMPLE_RATE, expected_samples(script));
    if (!files.wav->open(error)) return "--wav: " + error;
  }
  if (!options.video.empty()) {
    files.video = std::make_unique<VideoFile>(options.video);
    if (!files.video->open(error)) return "--video: " + error;
  }
  if (!options.trace.empty()) {
    files.trace_file = std::make_unique<OutputFile>(options.trace);
    if (!files.trace_file->open(error)) return "--trace: " + error;
    files.trace = std::make_unique<TraceFile>(*files.trace_file);
  }
  return "";
}

}  // namespace

int headless_main(const Options& options) {
  std::ifstream in(options.script, std::ios::binary);
  if (!in) return fault("cannot read the script " + shown_text(options.script));
  auto parsed = parse_script(in);
  if (const auto* e = std::get_if<ScriptError>(&parsed))
    return fault(shown_text(options.script) + ", line " + std::to_string(e->line) + ": " + e->message);
  const Script& script = std::get<Script>(parsed);
  if (const std::string error = outputs_fault(options, script); !error.empty()) return fault(error);
  OpenFiles files;
  if (const std::string error = open_files(options, script, files); !error.empty()) return fault(error);

  FileOutputs outputs(files.wav.get(), files.video.get());
  const bool with_audio = files.wav != nullptr || (files.video && files.video->has_sound());
  std::string error =
      run_headless(script, machine_for(options, script), outputs, files.trace.get(), with_audio, options.raw_sound);
  if (!error.empty()) error = shown_text(options.script) + ", " + error;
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
