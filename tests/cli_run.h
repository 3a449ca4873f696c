#pragma once
// Runs the real binary in a folder of its own, for the tests of what it writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <png.h>

namespace test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// `work` is where the binary runs and writes; what it prints goes beside it.
class RunFolder {
 public:
  explicit RunFolder(const std::string& name) {
    root_ = std::filesystem::temp_directory_path() / ("bobblekin-run-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "work");
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path root() const { return root_; }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work())) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path root_;
};

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Any shell command in the folder; `{bin}` is not expanded, the caller names the binary.
inline RunResult run_in(const RunFolder& folder, const std::string& command_line) {
  const std::string command = "cd '" + folder.work().string() + "' && " + command_line + " >'" +
                              (folder.root() / "stdout").string() + "' 2>'" + (folder.root() / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(folder.root() / "stdout");
  r.err = read_file(folder.root() / "stderr");
  return r;
}

inline RunResult run_bobblekin(const RunFolder& folder, const std::string& arguments) {
  return run_in(folder, "'" BOBBLEKIN_BINARY "' " + arguments);
}

// Starts a headless run of `script.txt` in the folder writing `output` by
// `option`, its trace into a FIFO named "held" that nobody reads: the run
// stays held there, its output already open, until a signal ends it.
// Returns the child, or -1.
inline pid_t start_held_run(const RunFolder& folder, const char* option, const char* output) {
  if (::mkfifo((folder.work() / "held").c_str(), 0600) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::chdir(folder.work().c_str()) != 0) ::_exit(127);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::execl(BOBBLEKIN_BINARY, BOBBLEKIN_BINARY, "--headless", "--script", "script.txt", option, output, "--trace", "held",
          static_cast<char*>(nullptr));
  ::_exit(127);
}

// Waits (up to 10 s) until the child holds a file of the folder open other
// than the FIFO and the script it reads first: its output, under whatever
// name it has for now.
inline bool holds_a_file(pid_t child, const RunFolder& folder) {
  const std::string inside = folder.work().string() + "/";
  for (int tries = 0; tries < 2000; ++tries) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (!ec && target.rfind(inside, 0) == 0 && target.find("held") == std::string::npos &&
          target != inside + "script.txt")
        return true;
    }
    ::usleep(5000);
  }
  return false;
}

// 0xRRGGBB a pixel; empty if the file is no PNG.
inline std::vector<std::uint32_t> read_png(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint32_t> pixels;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return pixels;
}

inline std::vector<std::int16_t> wav_samples_of(const std::string& wav) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[i]) | static_cast<std::uint8_t>(wav[i + 1]) << 8));
  return out;
}

}  // namespace test
