// --video through the real binary: each format opens in FFmpeg's own tools
// with the streams, size and length it should have, its pictures are the
// run's screens, its sound starts with its picture, and a fault or an
// interrupted run leaves no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/video_file.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "tests/cli_run.h"

namespace {

namespace fs = std::filesystem;

// key=value pairs of each section ffprobe shows, in order.
std::vector<std::map<std::string, std::string>> probe(const test::RunFolder& folder, const std::string& file,
                                                      const std::string& what) {
  const test::RunResult r = test::run_in(folder, "ffprobe -v error " + what + " -of compact=nokey=0 '" + file + "'");
  std::vector<std::map<std::string, std::string>> sections;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
      const auto eq = part.find('=');
      if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    sections.push_back(fields);
  }
  return sections;
}

double number(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  return it == fields.end() || it->second == "N/A" ? NAN : std::stod(it->second);
}

// The frame shown at moment `n` of the monitor's 60 Hz.
std::uint64_t frame_cycle(std::uint64_t n) { return n * platform::TIMER_HZ / 60; }

// Builds a face and lets it wink: the screen changes at moments of its own.
// Pictures at frames 150 (2.5 s) and 210 (3.5 s), exactly on a frame, each
// screen standing for half a second after it: a frame that repeats the last
// is not stored, and `ffmpeg -ss T` shows the first stored at or after T.
constexpr int FACE_FRAME = 150, WINK_FRAME = 210;
std::string script() {
  return "wait 1500ms\nkey space\nwait 200ms\nkey y\nwait 50ms\nkey n\nwait 100ms\n"
         "key enter\nwait 50ms\nkey space\nwait 50ms\nkey enter\nwait 50ms\nkey enter\nwait 50ms\n"
         "key enter\nwait 50ms\nkey esc\nwait 50ms\n"
         "wait " + std::to_string(frame_cycle(FACE_FRAME) - platform::cycles_from_seconds(2.15)) + "cycles\n"
         "screenshot face.png\nwait 500ms\nkey 2\nwait 100ms\nkey w\n"
         "wait " + std::to_string(frame_cycle(WINK_FRAME) - frame_cycle(FACE_FRAME) - platform::cycles_from_seconds(0.6)) +
         "cycles\nscreenshot wink.png\nwait 1s\n";
}

// The mean difference, per colour channel, of a decoded frame brought back
// to 320 x 200 and a screenshot.
double mean_error(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
  return sum / (3.0 * static_cast<double>(a.size()));
}

struct Format { const char* name; const char* video; const char* audio; int width; int height; double most_error; };
const Format FORMATS[] = {{"mp4", "h264", "aac", 1600, 1200, 4.0},
                          {"webm", "vp9", "opus", 1600, 1200, 6.0},
                          {"gif", "gif", nullptr, 640, 480, 3.0}};  // its rows 2 or 3 tall blend as they are brought back

// The VP9 encoder runs on several threads, which must not make one run's
// file differ from another's, here or on a computer with fewer cores.
TEST(VideoFile, AWebmIsTheSameFromRunToRunHoweverManyCores) {
  test::RunFolder folder("video-again");
  test::write_file(folder.work() / "script.txt", script());
  std::string files[3];
  // The last run on two cores: `taskset` where the system has it.
  const std::string launchers[3] = {"", "", std::system("taskset -c 0 true >/dev/null 2>&1") == 0 ? "taskset -c 0,1 " : ""};
  for (int run = 0; run < 3; ++run) {
    const std::string out = "run" + std::to_string(run) + ".webm";
    const test::RunResult r = test::run_in(folder, launchers[run] + "'" BOBBLEKIN_BINARY "' --headless --script script.txt --video " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    files[run] = test::read_file(folder.work() / out);
  }
  EXPECT_GT(files[0].size(), 10000u);
  EXPECT_TRUE(files[0] == files[1]) << "two runs made different files";
  EXPECT_TRUE(files[0] == files[2]) << "a run on two cores made a different file";
}

TEST(VideoFile, EachFormatHasItsStreamsLengthAndTheRunsScreensInStepWithItsSound) {
  const double length = static_cast<double>(frame_cycle(WINK_FRAME) + platform::cycles_from_seconds(1.0)) / platform::TIMER_HZ;
  for (const Format& f : FORMATS) {
    SCOPED_TRACE(f.name);
    test::RunFolder folder(std::string("video-") + f.name);
    test::write_file(folder.work() / "script.txt", script());
    const std::string out = std::string("out.") + f.name;
    const test::RunResult r = test::run_bobblekin(folder, "--headless --script script.txt --video " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "face.png", "wink.png", out}));

    const auto streams = probe(folder, out, "-show_entries stream=codec_type,codec_name,width,height,pix_fmt,start_time,duration,r_frame_rate");
    ASSERT_EQ(streams.size(), f.audio ? 2u : 1u);
    const auto& v = streams[0];
    EXPECT_EQ(v.at("codec_type"), "video");
    EXPECT_EQ(v.at("codec_name"), f.video);
    EXPECT_EQ(number(v, "width"), f.width);
    EXPECT_EQ(number(v, "height"), f.height);
    EXPECT_EQ(v.at("pix_fmt"), f.audio ? "yuv420p" : "bgra");  // a GIF as its decoder gives it
    if (f.audio) {
      EXPECT_EQ(v.at("r_frame_rate"), "60/1");
      const auto& a = streams[1];
      EXPECT_EQ(a.at("codec_type"), "audio");
      EXPECT_EQ(a.at("codec_name"), f.audio);
      // The streams start together: within a frame as the container says it,
      // and to the millisecond as decoded, the encoder's priming skipped.
      EXPECT_NEAR(number(v, "start_time"), number(a, "start_time"), 1.0 / 60);
      const auto first_sound = probe(folder, out, "-select_streams a -read_intervals %+#8 -show_frames -show_entries frame=pts_time");
      const auto first_picture = probe(folder, out, "-select_streams v -read_intervals %+#8 -show_frames -show_entries frame=pts_time");
      ASSERT_FALSE(first_sound.empty() || first_picture.empty());
      EXPECT_NEAR(number(first_sound[0], "pts_time"), number(first_picture[0], "pts_time"), 0.001);
    }
    const auto container = probe(folder, out, "-show_entries format=duration");
    ASSERT_FALSE(container.empty());
    // A GIF's delays are whole hundredths, rounded frame by frame, and its
    // last frame's is the muxer's to choose: near, not to the frame.
    EXPECT_NEAR(number(container[0], "duration"), length, f.audio ? 2.0 / 60 : 0.3);
    if (std::string(f.name) == "mp4") {
      const std::string bytes = test::read_file(folder.work() / out);
      EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the index first, to play as it loads";
    }

    // A frame decoded at the moments of the screenshots, brought back to the
    // screen's size, is the screenshot but for compression at the edges.
    std::vector<std::uint32_t> shots[2];
    int width = 0, height = 0;
    shots[0] = test::read_png(folder.work() / "face.png", width, height);
    shots[1] = test::read_png(folder.work() / "wink.png", width, height);
    ASSERT_EQ(width * height, 320 * 200);
    ASSERT_NE(shots[0], shots[1]) << "the wink shows";
    const int frames[2] = {FACE_FRAME, WINK_FRAME};
    for (int i = 0; i < 2; ++i) {
      char at[32];
      std::snprintf(at, sizeof at, "%.4f", (frames[i] + 0.5) / 60.0);
      const std::string png = "decoded" + std::to_string(i) + ".png";
      const test::RunResult d = test::run_in(folder, std::string("ffmpeg -v error -ss ") + at + " -i " + out +
                                                         " -frames:v 1 -vf scale=320:200:flags=area -y ../" + png);
      ASSERT_EQ(d.status, 0) << d.err;
      int w = 0, h = 0;
      const auto decoded = test::read_png(folder.root() / png, w, h);
      const double error = mean_error(decoded, shots[i]), other = mean_error(decoded, shots[1 - i]);
      std::printf("%s frame %d: mean error %.2f (against the other screen %.2f)\n", f.name, frames[i], error, other);
      EXPECT_LT(error, f.most_error) << "frame " << frames[i];
      EXPECT_LT(error * 2, other) << "frame " << frames[i] << " is nearer the other screen";
    }
  }
}

// Like every other output, a video is the same bytes from run to run.
TEST(VideoFile, TheSameRunMakesTheSameFileInEachFormat) {
  for (const Format& f : FORMATS) {
    SCOPED_TRACE(f.name);
    const std::string out = std::string("out.") + f.name;
    std::string made[2];
    for (std::string& bytes : made) {
      test::RunFolder folder(std::string("same-video-") + f.name);
      test::write_file(folder.work() / "script.txt", "wait 1500ms\nkey space\nwait 500ms\n");
      const test::RunResult r = test::run_bobblekin(folder, "--headless --script script.txt --video " + out);
      ASSERT_EQ(r.status, 0) << r.err;
      bytes = test::read_file(folder.work() / out);
    }
    ASSERT_FALSE(made[0].empty());
    std::size_t first_difference = 0;
    while (first_difference < made[0].size() && made[0][first_difference] == made[1][first_difference]) ++first_difference;
    EXPECT_TRUE(made[0] == made[1]) << "the files differ from byte " << first_difference;
  }
}

TEST(VideoFile, ANameOfNoFormatOrAPlaceThatCannotBeWrittenIsRefusedBeforeTheRun) {
  struct Case { const char* arguments; const char* message; };
  const Case cases[] = {
      {"--video out.avi", "bobblekin: --video out.avi: name a file ending .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .gif"},
      {"--video out", "bobblekin: --video out: name a file ending .mp4"},
      {"--video nofolder/out.mp4", "bobblekin: --video nofolder/out.mp4: the folder nofolder does not exist; create it first"},
      {"--video out.webm --wav out.webm", "bobblekin: --video out.webm: out.webm is also written by --wav"},
      {"--video script.gif", "bobblekin: --video script.gif: script.gif is the script itself"},
      {"--video ''", "bobblekin: --video: its value is empty"},
  };
  for (const Case& c : cases) {
    test::RunFolder folder("video-refused");
    test::write_file(folder.work() / "script.gif", "wait 1s\n");
    const test::RunResult r = test::run_bobblekin(folder, std::string("--headless --script script.gif ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // One line, and at most one more on where to find the options.
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(folder.files(), std::set<std::string>{"script.gif"}) << c.arguments;
  }
  test::RunFolder folder("video-window");
  const test::RunResult r = test::run_bobblekin(folder, "--video out.mp4");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("belong to a headless run; add --headless"), std::string::npos) << r.err;
}

// The encoder is a module looked for from the program's own folder alone: a
// program copied away from it refuses a video before the run, naming the
// module, where it was looked for and the fix, and runs as ever without one.
// The module is not taken from the current folder either.
TEST(VideoFile, WithoutItsModuleBesideItTheProgramRefusesAVideoNamingTheFix) {
  test::RunFolder folder("video-alone");
  const fs::path alone = folder.work() / "alone";
  fs::create_directories(alone);
  fs::copy_file(BOBBLEKIN_BINARY, alone / "bobblekin");
  fs::copy_file(fs::path(BOBBLEKIN_BINARY).parent_path() / "bobblekin-video.so", folder.work() / "bobblekin-video.so");
  test::write_file(folder.work() / "script.txt", "wait 1s\nscreenshot shot.png\n");
  const test::RunResult r = test::run_in(folder, "alone/bobblekin --headless --script script.txt --video out.mp4");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("bobblekin: --video: cannot encode a video: its module bobblekin-video.so is in neither " +
                            (folder.work() / "lib/bobblekin/").string() + " nor " + alone.string() + "/; ",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("reinstall bobblekin, or rebuild it"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(folder.files(), (std::set<std::string>{"alone", "bobblekin-video.so", "script.txt"}));
  const test::RunResult without = test::run_in(folder, "alone/bobblekin --headless --script script.txt");
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(folder.files(), (std::set<std::string>{"alone", "bobblekin-video.so", "script.txt", "shot.png"}));
}

// Linked into a binary (as into these tests), the encoder is taken from
// there: no module is looked for beside the binary, where there is none.
TEST(VideoFile, AnEncoderLinkedInIsUsedWithoutItsModule) {
  ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bobblekin-video.so"));
  test::RunFolder folder("video-linked");
  const fs::path path = folder.work() / "linked.gif";
  host::VideoFile video(path.string());
  std::string error;
  ASSERT_TRUE(video.open(error)) << error;
  EXPECT_FALSE(video.has_sound());
  EXPECT_EQ(video.width(), 640);
  EXPECT_EQ(video.height(), 480);
  platform::Frame screen;
  screen.width = 320;
  screen.height = 200;
  screen.pixels.assign(320 * 200, platform::RGBI_COLOURS[1]);
  for (int i = 0; i < 30; ++i) {
    if (i == 10) screen.pixels.assign(320 * 200, platform::RGBI_COLOURS[14]);
    video.frame(screen);
  }
  ASSERT_TRUE(video.finish(error)) << error;
  EXPECT_EQ(test::read_file(path).rfind("GIF89a", 0), 0u);
  const auto frames = probe(folder, "linked.gif", "-show_frames -show_entries frame=pts");
  EXPECT_GE(frames.size(), 2u) << "the blue screen, then the yellow";
}

// Ended by a signal while the video is open: no file under its name, nor a
// temporary one beside it.
TEST(VideoFile, AnInterruptedRunLeavesNoVideo) {
  for (const char* name : {"out.mp4", "out.gif"}) {
    test::RunFolder folder("video-signal");
    test::write_file(folder.work() / "script.txt", "wait 2s\n");
    const pid_t child = test::start_held_run(folder, "--video", name);
    ASSERT_GE(child, 0);
    const bool holding = test::holds_a_file(child, folder);
    EXPECT_TRUE(holding) << "the run never opened its video";
    ::kill(child, SIGTERM);
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM);
    EXPECT_EQ(folder.files(), (std::set<std::string>{"script.txt", "held"})) << name;
  }
}

}  // namespace
