#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "platform/display.h"

namespace host {

// The screen and the sound of a run as one video file, the format chosen by
// the name:
//   .mp4   H.264 and AAC, 4:2:0, its index at the front (plays as it loads)
//   .webm  VP9 and Opus
//   .gif   the picture alone, in the 16 colours
// Frames come at the monitor's 60 Hz. A frame like the one before it is not
// encoded again (its picture is held on, the file's timestamps say how long)
// but for one a second, so that players can start and seek anywhere. The
// picture is the monitor's 4:3, enlarged by whole pixels so that the pixel
// art stays sharp through the compression: 1600 x 1200 for MP4 and WebM,
// each of the 320 x 200 screen's pixels 5 wide and 6 tall; 640 x 480 for a
// GIF, kept small, 2 wide and 2 or 3 tall. The file appears under its name
// only once it is whole (see OutputFile). The encoding is FFmpeg's, in a
// module beside the program that open() loads (see video_encoder.h).
class VideoFile {
 public:
  enum class Format { mp4, webm, gif };
  static constexpr int FRAME_RATE = 60;
  static constexpr int SAMPLE_RATE = 48000;

  // The format a file's name asks for; none for another ending.
  static std::optional<Format> format_for(const std::string& path);
  // What a person is told when the name asks for none.
  static std::string formats_named();

  explicit VideoFile(std::string path, OutputFile::Naming naming = OutputFile::Naming::replace);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Sets up the encoders and claims the file. False, with the reason and its
  // fix, for a name of no format, an encoder this system lacks, or a file
  // that cannot be written.
  bool open(std::string& error);
  bool has_sound() const;
  int width() const;
  int height() const;
  // The next frame: the screen as it is at frame n's moment, n / 60 seconds.
  // `unchanged`: the caller knows it is the last frame's screen again.
  void frame(const platform::Frame& screen, bool unchanged = false);
  // The next of the run's 48 kHz mono samples.
  void audio(const std::vector<std::int16_t>& samples);
  // Encodes what is held back and completes the file.
  bool finish(std::string& error);
  // The name asked for; once finished, the name taken.
  const std::string& path() const;
  // Seconds of the run spent here so far, encoding and writing.
  double seconds_spent() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
