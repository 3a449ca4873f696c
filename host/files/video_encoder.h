#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/video_file.h"
#include "platform/display.h"

namespace host {

// The file an encoder writes into, kept by the program: the encoder writes
// at positions of its own through the descriptor. The program, not the
// encoder, keeps the file so that one set of signal handlers names every
// file a run leaves unfinished.
class VideoOutput {
 public:
  // Claims the file; false with the reason and its fix.
  virtual bool open(std::string& error) = 0;
  virtual int descriptor() = 0;
  // Devices and FIFOs are written in order, and cannot be read back.
  virtual bool seekable() const = 0;
  // A write through the descriptor failed, errno as it is now.
  virtual void note_failure() = 0;

 protected:
  ~VideoOutput() = default;
};

// What encodes a video file: FFmpeg, in a module of its own (see VideoFile).
// Its calls are VideoFile's, which passes them on.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // Sets up the encoders and claims `output`; false with the reason and its fix.
  virtual bool open(VideoOutput& output, std::string& error) = 0;
  virtual bool has_sound() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void frame(const platform::Frame& screen, bool unchanged) = 0;
  virtual void audio(const std::vector<std::int16_t>& samples) = 0;
  enum class Ending {
    whole,         // every frame is in the file: it may be named
    write_failed,  // the output's own fault says why
    failed,        // `error` says why
  };
  virtual Ending finish(std::string& error) = 0;
  virtual double seconds_spent() const = 0;
};

}  // namespace host

// The encoder module's one entry: a new encoder of `format` for the file
// `path` (which is named in its messages). The number in the name is the
// interface's: change it with VideoEncoder or VideoOutput, so that a module
// left from another build is refused rather than called wrongly.
extern "C" host::VideoEncoder* bobblekin_video_encoder_1(const char* path, host::VideoFile::Format format);
inline constexpr const char* BOBBLEKIN_VIDEO_ENTRY = "bobblekin_video_encoder_1";
