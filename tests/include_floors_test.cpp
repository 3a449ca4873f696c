// The tree's plan, read from its sources: every folder stands on a floor, a
// file includes only from its own folder or from a lower floor, no files
// include each other in a loop, the program below its start-up sees the
// machine only through its narrow view, and no folder is named for being
// shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = BOBBLEKIN_SOURCE_DIR;

// From the top down. Folders on one floor use none of each other.
const std::vector<std::vector<std::string>> FLOORS = {
    {"tests", "tests/window", "fuzz", "bench"},   // those that look on
    {"tools"},                                    // the developer tools, and the measures the tests share
    {"host"},                                     // the program's entry: chooses a front end
    {"host/window", "host/headless", "host/web"},  // the front ends
    {"host/video"},                               // the video encoder, a module of its own
    {"host/input"},                               // scripts, recorded sessions, the PC keyboard table
    {"host/settings"},                            // options, the settings file, the help text, machine numbers
    {"host/files"},                               // output files, WAV, PNG, the video file, capture names
    {"host/sound", "host/screen"},                // samples from the machine's sound; whether the screen changed
    {"start_up"},     // the program's frame
    {"activities"},   // the four screens
    {"expressions"},  // the action letters acted out
    {"sound"},        // tones and the music driver
    {"render"},       // the screen model, the walkers, the image bank, the face
    {"shell"},        // the program's base: the machine's view, the data area, keys, text
    {"data"},         // the built-in data
    {"platform"},     // the machine
};

bool skipped(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  return first == ".git" || first.rfind("build", 0) == 0 || first == "node_modules" ||
         relative.filename() == "node_modules";
}

std::vector<fs::path> source_files() {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(ROOT); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), ROOT);
    if (skipped(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const std::string ext = relative.extension().string();
    if (it->is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(relative);
  }
  return files;
}

std::optional<int> floor_of(const std::string& folder) {
  for (std::size_t f = 0; f < FLOORS.size(); ++f)
    for (const std::string& name : FLOORS[f])
      if (name == folder) return static_cast<int>(f);
  return std::nullopt;
}

// The project's own headers a file includes, as paths from the top.
std::vector<fs::path> includes_of(const fs::path& file) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<fs::path> found;
  std::ifstream in(ROOT / file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const fs::path named = m[1].str();
    if (fs::exists(ROOT / named)) found.push_back(named.lexically_normal());
    else if (fs::exists(ROOT / file.parent_path() / named)) found.push_back((file.parent_path() / named).lexically_normal());
  }
  return found;
}

TEST(TreePlan, EveryIncludeComesFromItsOwnFolderOrALowerFloor) {
  const auto files = source_files();
  ASSERT_GT(files.size(), 50u) << "the sources were not found under " << ROOT;
  for (const fs::path& file : files) {
    const std::string folder = file.parent_path().string();
    const auto from = floor_of(folder);
    if (!from) {
      ADD_FAILURE() << folder << "/ (" << file.string() << ") stands on no floor: give it one in FLOORS";
      continue;
    }
    for (const fs::path& header : includes_of(file)) {
      const std::string to_folder = header.parent_path().string();
      if (to_folder == folder) continue;
      const auto to = floor_of(to_folder);
      EXPECT_TRUE(to && *to > *from) << file.string() << " includes " << header.string()
                                     << (to && *to == *from ? ", a folder of its own floor" : ", from a higher floor");
    }
  }
}

// Below its frame, the program reaches the machine only through the view it
// is handed: memory, ports, interrupts and time, never what a front end does.
TEST(TreePlan, TheProgramBelowStartUpSeesOnlyTheMachinesView) {
  const std::set<std::string> program = {"activities", "expressions", "sound", "render", "shell", "data"};
  for (const fs::path& file : source_files()) {
    if (!program.count(file.parent_path().string())) continue;
    for (const fs::path& header : includes_of(file))
      EXPECT_NE(header.string(), "platform/machine.h") << file.string() << ": use platform/machine_view.h";
  }
}

TEST(TreePlan, NoFilesIncludeEachOtherInALoop) {
  std::map<fs::path, std::vector<fs::path>> graph;
  for (const fs::path& file : source_files()) graph[file] = includes_of(file);
  enum class Mark { unseen, open, done };
  std::map<fs::path, Mark> mark;
  std::vector<fs::path> path;
  const std::function<void(const fs::path&)> visit = [&](const fs::path& file) {
    mark[file] = Mark::open;
    path.push_back(file);
    for (const fs::path& next : graph[file]) {
      if (mark[next] == Mark::open) {
        std::string loop;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) loop += it->string() + " -> ";
        ADD_FAILURE() << "a loop of includes: " << loop << next.string();
      } else if (mark[next] == Mark::unseen) {
        visit(next);
      }
    }
    path.pop_back();
    mark[file] = Mark::done;
  };
  for (const auto& [file, _] : graph)
    if (mark[file] == Mark::unseen) visit(file);
}

TEST(TreePlan, NoFolderIsNamedForBeingShared) {
  const std::set<std::string> vague = {"shared", "common", "util", "utils", "misc"};
  for (auto it = fs::recursive_directory_iterator(ROOT); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) continue;
    const fs::path relative = fs::relative(it->path(), ROOT);
    if (skipped(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    EXPECT_FALSE(vague.count(relative.filename().string())) << relative.string() << "/: name it for what it holds";
  }
}

}  // namespace
