// The window's options against its settings file, and the names its
// screenshots and recordings are given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/files/capture_names.h"
#include "host/files/image_files.h"
#include "host/files/output_file.h"
#include "host/files/wav_file.h"
#include "host/input/session_recorder.h"
#include "host/settings/options.h"
#include "host/settings/settings.h"
#include "tests/cli_run.h"

namespace {

namespace fs = std::filesystem;

// Runs the real command-line parser on the given arguments. The vector is taken by value, so
// putting the program's name in front, where argv[0] is expected, leaves the caller's list alone.
// The array ends without a null pointer, so the count is what marks its end.
std::optional<host::Options> parse(std::vector<const char*> args, int& exit_code) {
  args.insert(args.begin(), "bobblekin");
  return host::parse_options(static_cast<int>(args.size()), const_cast<char**>(args.data()), exit_code);
}

// Each value here differs from the default, so one that turns up in the options after
// apply_settings can only have come from the settings.
host::Settings unusual_settings() {
  host::Settings s;
  s.pcjr = true;
  s.scale = 2;
  s.fullscreen = true;
  s.aspect = false;
  s.raw_sound = true;
  s.capture_dir = "/from/settings";
  s.go_on = true;
  s.child_lock = true;
  return s;
}

TEST(WindowOptions, SettingsFillWhatTheCommandLineLeavesOpen) {
  int exit_code = -1;
  auto plain = parse({}, exit_code);
  ASSERT_TRUE(plain);
  // The order is that of a real start: parse first, then let the settings fill the gaps in the
  // same Options object.
  host::apply_settings(*plain, unusual_settings());
  EXPECT_EQ(plain->machine.machine_id, platform::PCJR_MACHINE_ID);
  EXPECT_EQ(plain->scale, 2);
  EXPECT_TRUE(plain->fullscreen);
  EXPECT_FALSE(plain->aspect);
  EXPECT_TRUE(plain->raw_sound);
  EXPECT_EQ(plain->capture_dir, "/from/settings");
  EXPECT_TRUE(plain->go_on);
  // --fresh starts afresh though the settings go on; --go-on goes on though they do not.
  auto fresh = parse({"--fresh"}, exit_code);
  ASSERT_TRUE(fresh);
  host::apply_settings(*fresh, unusual_settings());
  // Without options go_on became true from these same settings, so the parser has to keep "--fresh
  // was given" apart from "nothing was said"; a plain false could not tell the two apart.
  EXPECT_FALSE(fresh->go_on);
  auto go_on = parse({"--go-on"}, exit_code);
  ASSERT_TRUE(go_on);
  host::apply_settings(*go_on, host::Settings{});
  EXPECT_TRUE(go_on->go_on);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse({"--go-on", "--fresh"}, exit_code));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--go-on and --fresh say opposite things; give one of them"),
            std::string::npos);
  EXPECT_TRUE(plain->child_lock);

  // The defaults written out on the command line still win over the file.
  auto named = parse({"--machine", "pc", "--scale", "3", "--capture-dir", "/given"}, exit_code);
  ASSERT_TRUE(named);
  // The file says PCjr and scale 2, the command line PC and 3. As PC and 3 are also the defaults,
  // comparing values with the defaults would not show that they were given; the options must
  // remember that they were named.
  host::apply_settings(*named, unusual_settings());
  EXPECT_EQ(named->machine.machine_id, platform::PC_MACHINE_ID);
  EXPECT_EQ(named->scale, 3);
  EXPECT_EQ(named->capture_dir, "/given");
  EXPECT_TRUE(named->fullscreen) << "not given: from the file";

  auto by_id = parse({"--machine-id", "0xFE", "--fullscreen", "--no-aspect", "--raw-sound"}, exit_code);
  ASSERT_TRUE(by_id);
  host::Settings opposite;  // the defaults: PC, windowed, 4:3, filtered
  // PCjr in the file would replace the machine byte if only --machine counted as naming the
  // machine; 0xFE staying shows that --machine-id does too.
  opposite.pcjr = true;
  host::apply_settings(*by_id, opposite);
  EXPECT_EQ(by_id->machine.machine_id, 0xFE);
  EXPECT_TRUE(by_id->fullscreen);
  auto both = parse({"--machine", "pcjr", "--machine-id", "0xFE"}, exit_code);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->machine.machine_id, 0xFE) << "the byte wins over --machine, as on a script's options line";
  EXPECT_FALSE(by_id->aspect);
  EXPECT_TRUE(by_id->raw_sound);
  EXPECT_FALSE(by_id->child_lock);
  // The command line asks for the lock; it cannot take away the file's.
  auto locked = parse({"--child-lock"}, exit_code);
  ASSERT_TRUE(locked);
  // The lock is on if either side asks for it: file on and nothing given is on, file off and
  // --child-lock is on, and both off, as with by_id above, is off.
  host::apply_settings(*locked, host::Settings{});
  EXPECT_TRUE(locked->child_lock);
}

TEST(WindowOptions, WindowOnlyOptionsAreRefusedHeadlessAndACaptureFolderMustBeAFolder) {
  // A path sure to exist as a plain file: it serves as the script's name in the loop and as the
  // file that is no folder after it.
  const char* script = BOBBLEKIN_SOURCE_DIR "/CMakeLists.txt";
  for (const char* option : {"--pause-unfocused", "--capture-dir", "--record", "--child-lock", "--go-on", "--fresh"}) {
    std::vector<const char*> args = {"--headless", "--script", script, option};
    // These two options take a value. Without one, the parser could complain of the missing value
    // and the headless refusal would not be what is tested.
    if (std::string(option) == "--capture-dir") args.push_back("/tmp");
    if (std::string(option) == "--record") args.push_back("/tmp/session.txt");
    testing::internal::CaptureStderr();
    // Starts at a value the parser is not expected to give, so the 2 below must have been set by
    // the refusal.
    int exit_code = -1;
    EXPECT_FALSE(parse(args, exit_code)) << option;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, 2) << option;
    EXPECT_NE(err.find(std::string(option) + " belongs to the window; drop it, or drop --headless"), std::string::npos)
        << err;
  }
  int exit_code = -1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse({"--capture-dir", script}, exit_code));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exit_code, 2);
  EXPECT_NE(err.find("is a file, not a folder; name a folder"), std::string::npos) << err;

  auto unfocused = parse({"--pause-unfocused", "--capture-dir", "/not/there/yet"}, exit_code);
  ASSERT_TRUE(unfocused) << "a missing folder is made when first used";
  EXPECT_TRUE(unfocused->pause_unfocused);
  EXPECT_FALSE(parse({}, exit_code)->pause_unfocused);

  auto recorded = parse({"--record", "session.txt"}, exit_code);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->record, "session.txt");
  EXPECT_TRUE(parse({}, exit_code)->record.empty());
}

// Gives each test a path of its own, by process and test name, so that runs side by side do not
// meet. SetUp only clears the path: a test makes the folder itself or leaves that to capture_path.
class CaptureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bobblekin-captures-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override {
    // A test skipped before it made the folder leaves nothing to change permissions on. With an
    // error code that is no exception, and remove_all takes a missing path as nothing to do.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(CaptureFolder, NamesCarryTheMomentAndNeverTakeAFileThatIsThere) {
  // 2026-12-22 19:04:05 in the local time zone, whatever it is.
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 11 is December.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 22;
  local.tm_hour = 19;
  local.tm_min = 4;
  local.tm_sec = 5;
  // -1 lets mktime work out whether summer time holds. A wrong fixed value could move the hour,
  // and with it the name expected below.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(host::capture_stem(when), "bobblekin-2026-12-22-19-04-05");

  const fs::path folder = dir_ / "made" / "if missing";
  std::string error;
  const fs::path named = host::capture_path(folder, ".png", when, error);
  ASSERT_FALSE(named.empty()) << error;
  EXPECT_EQ(named, folder / "bobblekin-2026-12-22-19-04-05.png");
  // Takes the plain name, so the next picture of this second has to be numbered, from 2 on.
  std::ofstream(named) << "the first picture";

  // Captures of the same second, open at once: none is under any name until
  // it is whole, and each then takes the next free one.
  auto capture = [&](const char* extension, const char* text) {
    auto file = std::make_unique<host::OutputFile>(host::capture_path(folder, extension, when, error).string(),
                                                   host::OutputFile::Naming::new_name);
    EXPECT_TRUE(file->open(error)) << error;
    file->write(text, std::strlen(text));
    return file;
  };
  auto second = capture(".png", "second"), third = capture(".png", "third"), sound = capture(".wav", "sound");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a capture under way has no name";
  // The order of the commits gives the numbers, not the order of opening: the plain .png name is
  // held, so the first commit takes -2 and the next -3, while no .wav is there and the sound keeps
  // the plain name.
  for (auto* file : {&second, &third, &sound}) EXPECT_TRUE((*file)->commit(error)) << error;
  EXPECT_EQ(second->path(), (folder / "bobblekin-2026-12-22-19-04-05-2.png").string());
  EXPECT_EQ(third->path(), (folder / "bobblekin-2026-12-22-19-04-05-3.png").string());
  EXPECT_EQ(sound->path(), (folder / "bobblekin-2026-12-22-19-04-05.wav").string()) << "another kind, its own numbering";
  EXPECT_EQ(test::read_file(third->path()), "third");
  EXPECT_EQ(test::read_file(named), "the first picture") << "a capture never overwrites one";
}

// The window names the file it saved, so each writer tells the name it took
// when the one asked for was held already.
TEST_F(CaptureFolder, EachWriterTellsTheNameItTook) {
  fs::create_directories(dir_);
  // Puts a file under the name the writer will ask for and returns the one it should take instead:
  // for ".png", held.png is there and held-2.png is expected.
  const auto taken = [&](const char* extension) {
    std::ofstream(dir_ / (std::string("held") + extension)) << "there first";
    return (dir_ / (std::string("held-2") + extension)).string();
  };
  const auto naming = host::OutputFile::Naming::new_name;
  std::string error, name;

  platform::Frame frame;
  frame.width = 2;
  frame.height = 1;
  frame.pixels = {0x000000, 0xFFFFFF};
  const std::string png = taken(".png");
  // write_png is a single call and hands the name back through its last argument; the sound and
  // session writers are objects, asked for path() once they have finished.
  ASSERT_TRUE(host::write_png((dir_ / "held.png").string(), frame, error, naming, &name)) << error;
  EXPECT_EQ(name, png);

  const std::string wav_name = taken(".wav");
  host::WavFile wav((dir_ / "held.wav").string(), 48000, 0, naming);
  ASSERT_TRUE(wav.open(error)) << error;
  wav.append({1, 2, 3});
  ASSERT_TRUE(wav.finish(error)) << error;
  EXPECT_EQ(wav.path(), wav_name);

  const std::string txt = taken(".txt");
  host::SessionRecorder session((dir_ / "held.txt").string(), platform::MachineConfig{}, naming);
  ASSERT_TRUE(session.open(error)) << error;
  ASSERT_TRUE(session.stop(100, error)) << error;
  EXPECT_EQ(session.path(), txt);
}

TEST_F(CaptureFolder, AFolderThatCannotBeMadeOrWrittenIsNamedWithTheFix) {
  // Permission bits do not stop root, so the folder would be writable and no error would come.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  fs::create_directories(dir_ / "locked");
  // Read and execute without write: the folder can be listed and entered, but nothing can be made
  // in it.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  EXPECT_TRUE(host::capture_path(dir_ / "locked", ".png", std::chrono::system_clock::now(), error).empty());
  EXPECT_NE(error.find("cannot write in the capture folder " + (dir_ / "locked").string()), std::string::npos) << error;
  EXPECT_NE(error.find("choose another with --capture-dir DIR"), std::string::npos) << error;
  // Emptied so that the text checked next can only come from the second call.
  error.clear();
  // Here the folder itself is missing and its parent takes no new entries, so the failure comes a
  // step earlier, at making the folder, and has its own message.
  EXPECT_TRUE(host::capture_path(dir_ / "locked" / "below", ".png", std::chrono::system_clock::now(), error).empty());
  EXPECT_NE(error.find("cannot make the capture folder"), std::string::npos) << error;
}

TEST_F(CaptureFolder, AFileInTheWayOfTheFolderIsNamedWithTheFix) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "plain") << "not a folder";
  std::string error;
  EXPECT_TRUE(host::capture_path(dir_ / "plain", ".png", std::chrono::system_clock::now(), error).empty());
  EXPECT_NE(error.find("choose another with --capture-dir DIR"), std::string::npos) << error;
}

}  // namespace
