#include "host/files/video_file.h"

#include <cctype>
#include <cstdio>

#include "host/files/output_file.h"
#include "host/files/program_module.h"
#include "host/files/shown_text.h"
#include "host/files/video_encoder.h"

// The encoder, when it is linked into this binary (as into the tests); in the
// program it is not, and comes from its module. FFmpeg's libraries are many
// and slow to load, so only a run that writes a video loads them.
extern "C" __attribute__((weak)) host::VideoEncoder* bobblekin_video_encoder_1(const char* path,
                                                                              host::VideoFile::Format format);

namespace host {

namespace {

bool ends_with(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}

using Factory = VideoEncoder* (*)(const char*, VideoFile::Format);

Factory find_encoder(std::string& error) {
  if (bobblekin_video_encoder_1) return bobblekin_video_encoder_1;
  const auto factory = reinterpret_cast<Factory>(module_entry(BOBBLEKIN_VIDEO_MODULE, BOBBLEKIN_VIDEO_ENTRY, error));
  if (!factory)
    error = "cannot encode a video: " + error + "; it comes with the program: reinstall bobblekin, or rebuild it (cmake --build builds both)";
  return factory;
}

class FileOutput final : public VideoOutput {
 public:
  FileOutput(const std::string& path, OutputFile::Naming naming) : file_(path, naming) {}
  bool open(std::string& error) override { return file_.open(error); }
  int descriptor() override { return ::fileno(file_.stream()); }
  bool seekable() const override { return file_.seekable(); }
  void note_failure() override { file_.note_failure(); }
  bool commit(std::string& error) { return file_.commit(error); }
  const std::string& path() const { return file_.path(); }

 private:
  OutputFile file_;
};

}  // namespace

// The output is declared before the encoder, which writes into it, so that
// it outlives the encoder.
struct VideoFile::State {
  std::string path;
  FileOutput output;
  std::unique_ptr<VideoEncoder> encoder;
  State(std::string p, OutputFile::Naming naming) : path(std::move(p)), output(path, naming) {}
};

std::optional<VideoFile::Format> VideoFile::format_for(const std::string& path) {
  if (ends_with(path, ".mp4")) return Format::mp4;
  if (ends_with(path, ".webm")) return Format::webm;
  if (ends_with(path, ".gif")) return Format::gif;
  return std::nullopt;
}

std::string VideoFile::formats_named() {
  return "name a file ending .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .gif (the picture alone)";
}

VideoFile::VideoFile(std::string path, OutputFile::Naming naming)
    : state_(std::make_unique<State>(std::move(path), naming)) {}
VideoFile::~VideoFile() = default;

bool VideoFile::has_sound() const { return state_->encoder && state_->encoder->has_sound(); }
int VideoFile::width() const { return state_->encoder ? state_->encoder->width() : 0; }
int VideoFile::height() const { return state_->encoder ? state_->encoder->height() : 0; }
double VideoFile::seconds_spent() const { return state_->encoder ? state_->encoder->seconds_spent() : 0; }

bool VideoFile::open(std::string& error) {
  State& s = *state_;
  const auto format = format_for(s.path);
  if (!format) {
    error = shown_text(s.path) + " is no video format I write; " + formats_named();
    return false;
  }
  const Factory factory = find_encoder(error);
  if (!factory) return false;
  s.encoder.reset(factory(s.path.c_str(), *format));
  return s.encoder->open(s.output, error);
}

void VideoFile::frame(const platform::Frame& screen, bool unchanged) {
  if (state_->encoder) state_->encoder->frame(screen, unchanged);
}

void VideoFile::audio(const std::vector<std::int16_t>& samples) {
  if (state_->encoder) state_->encoder->audio(samples);
}

const std::string& VideoFile::path() const { return state_->output.path(); }

bool VideoFile::finish(std::string& error) {
  State& s = *state_;
  if (!s.encoder) {
    error = "cannot write " + shown_text(s.path) + ": it was never opened";
    return false;
  }
  switch (s.encoder->finish(error)) {
    case VideoEncoder::Ending::whole: return s.output.commit(error);
    // The file's own fault names what went wrong; the file is dropped.
    case VideoEncoder::Ending::write_failed: return s.output.commit(error) && false;
    // Any other leaves the unfinished file unnamed, to go with the recorder.
    case VideoEncoder::Ending::failed: break;
  }
  return false;
}

}  // namespace host
