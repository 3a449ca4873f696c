/*
 * Runs a script without a window and leaves its results in files. The script is read and parsed
 * whole, then the paths it and the options name are checked, then the sound and trace files are
 * opened, and only then does the machine run. During the run the two adapters here pass pictures,
 * samples and bus events on to those files. Exit status 2 means the run never started, 1 that it
 * or the finishing of its files failed.
 */
#include "host/headless_cli.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "host/headless.h"
#include "host/image_files.h"
#include "host/output_file.h"
#include "host/wav_file.h"

namespace host {

namespace {

// Borrows the WavFile, which must outlive it; with a null one, samples are dropped.
class FileOutputs final : public HeadlessOutputs {
 public:
  explicit FileOutputs(WavFile* wav) : wav_(wav) {}
  bool screenshot(const std::string& path, const platform::Frame& frame, std::string& error) override {
    return write_png(path, frame, error);
  }
  bool video_dump(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string& error) override {
    return write_bytes(path, bytes, size, error);
  }
  void audio(const std::vector<std::int16_t>& samples) override {
    if (wav_) wav_->append(samples);
  }

 private:
  WavFile* wav_;
};

// One line for every port output and every timer interrupt.
class TraceFile final : public platform::BusObserver {
 public:
  explicit TraceFile(std::FILE* stream) : stream_(stream) {}
  void port_out(std::uint64_t cycle, std::uint16_t port, std::uint8_t value) override {
    // Port 3D9h given 0Ah at cycle 1200 reads "1200 out 3d9 a": the cycle is decimal, the rest
    // hexadecimal without leading zeros.
    std::fprintf(stream_, "%llu out %x %x\n", static_cast<unsigned long long>(cycle), port, value);
  }
  void irq(std::uint64_t cycle, int irq) override {
    std::fprintf(stream_, "%llu irq %d\n", static_cast<unsigned long long>(cycle), irq);
  }

 private:
  std::FILE* stream_;
};

int fault(const std::string& message) {
  std::cerr << "bobblekin: " << message << '\n';
  return 2;
}

}  // namespace

int headless_main(const Options& options) {
  std::ifstream in(options.script, std::ios::binary);
  if (!in) return fault("cannot read the script " + options.script);
  std::stringstream text;
  // An empty file sets failbit on `text`, but str() still gives "", which parses as a script with
  // no commands.
  text << in.rdbuf();
  auto parsed = parse_script(text.str());
  if (const auto* e = std::get_if<ScriptError>(&parsed))
    return fault(options.script + ", line " + std::to_string(e->line) + ": " + e->message);
  // Refers into `parsed`, which must live until the run ends.
  const Script& script = std::get<Script>(parsed);

  // Every file the run will write must be writable before anything is written.
  std::vector<std::pair<int, std::string>> targets;
  for (const ScriptCommand& c : script.commands) {
    if (const auto* s = std::get_if<ScreenshotCommand>(&c.action)) targets.emplace_back(c.line, s->path);
    if (const auto* d = std::get_if<DumpVideoCommand>(&c.action)) targets.emplace_back(c.line, d->path);
  }
  for (const auto& [line, path] : targets) {
    std::string error;
    if (!output_path_usable(path, error)) return fault(options.script + ", line " + std::to_string(line) + ": " + error);
  }
  // Empty means the option was not given, so its path is skipped below.
  const std::pair<const char*, const std::string*> option_files[] = {{"--wav", &options.wav}, {"--trace", &options.trace}};
  for (const auto& [option, path] : option_files) {
    std::string error;
    if (!path->empty() && !output_path_usable(*path, error)) return fault(std::string(option) + " " + *path + ": " + error);
  }

  std::string error;
  std::unique_ptr<WavFile> wav;
  if (!options.wav.empty()) {
    wav = std::make_unique<WavFile>(options.wav, BandLimitedSynth::SAMPLE_RATE);
    if (!wav->open(error)) return fault(error);
  }
  std::unique_ptr<OutputFile> trace_file;
  std::unique_ptr<TraceFile> trace;
  if (!options.trace.empty()) {
    trace_file = std::make_unique<OutputFile>(options.trace);
    if (!trace_file->open(error)) return fault(error);
    // Only borrows the stream: `trace_file` must stay open until the run is over.
    trace = std::make_unique<TraceFile>(trace_file->stream());
  }

  FileOutputs outputs(wav.get());
  error = run_headless(script, options.machine, outputs, trace.get(), wav != nullptr, options.raw_sound);
  // Each step needs the ones before it to succeed: after a failed run neither file is completed,
  // and a sound error also leaves the trace uncommitted.
  if (error.empty() && wav) wav->finish(error);
  if (error.empty() && trace_file) trace_file->commit(error);
  if (!error.empty()) {
    std::cerr << "bobblekin: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
