/*
 * Sets up one folder as the surroundings of a testbed program and drives the program from outside.
 * The constructor writes the config file, and environment names that file and a home of its own to
 * the program. After that, files carry the traffic: choose and drop leave input, opened reads what
 * the program recorded. Processes are found again by the config path in their environment, which
 * is how drop and end_programs know whom to signal.
 */
#include "testbed/testbed_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "testbed/config.h"

namespace testbed {

TestbedRun::TestbedRun(const std::filesystem::path& folder, const test_support::FakeWorkspace& fake, bool automation)
    : home_(folder / "home"),
      config_(folder / "testbed.json"),
      chooser_(folder / "chooser"),
      opened_(folder / "opened"),
      drop_(folder / "drop") {
  std::filesystem::create_directories(home_ / "runtime");
  // The runtime folder must be the user's alone.
  chmod((home_ / "runtime").c_str(), 0700);
  nlohmann::json resolve = nlohmann::json::array();
  for (const std::string& host :
       {std::string(test_support::FakeWorkspace::workspace_host), test_support::FakeWorkspace::storage_host()}) {
    resolve.push_back(host + ":" + std::to_string(fake.port()) + ":127.0.0.1");
  }
  const nlohmann::json config = {
      {"ca_file", fake.ca_file()},    {"resolve", resolve},         {"keychain", (folder / "keychain.json").string()},
      {"chooser", chooser_.string()}, {"opened", opened_.string()}, {"drop", drop_.string()},
      {"automation", automation}};
  // The unnamed stream closes at the end of this statement, so the config is complete before a
  // program can be started on it.
  std::ofstream(config_) << config.dump(2);
}

std::map<std::string, std::string> TestbedRun::environment() const {
  return {{config_variable, config_.string()},
          {"HOME", home_.string()},
          {"XDG_DATA_HOME", (home_ / "data").string()},
          {"XDG_CONFIG_HOME", (home_ / "config").string()},
          {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
          {"CORVANTA_TRACE_PAGE", "1"}};
}

// Must agree with XDG_DATA_HOME in environment, or tests would prepare a store that the program
// does not open.
std::filesystem::path TestbedRun::data_folder() const { return home_ / "data" / "com.corvanta.desktop"; }

void TestbedRun::choose(const std::vector<std::filesystem::path>& paths) const {
  // Written beside and renamed: the program never reads half a list.
  const auto written = chooser_.string() + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    for (const auto& path : paths) out << path.string() << '\n';
  }
  std::filesystem::rename(written, chooser_);
}

void TestbedRun::drop(const std::vector<std::filesystem::path>& paths, int x, int y) const {
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& path : paths) listed.push_back(path.string());
  // Written beside and renamed: the program never reads half a drop.
  const auto written = drop_.string() + ".new";
  std::ofstream(written, std::ios::trunc) << nlohmann::json{{"paths", listed}, {"x", x}, {"y", y}}.dump();
  std::filesystem::rename(written, drop_);
  // Signalled after the rename, so that the drop is in place when the program looks for it.
  for (int pid : running()) kill(pid, SIGUSR2);
}

std::vector<std::string> TestbedRun::opened() const {
  std::vector<std::string> addresses;
  // No file yet means nothing was opened: the stream fails and the list stays empty.
  std::ifstream in(opened_);
  for (std::string line; std::getline(in, line);) addresses.push_back(line);
  return addresses;
}

std::vector<int> TestbedRun::running() const {
  // The config path lies in this run's own folder, so programs of other runs going on at the same
  // time do not match.
  const std::string marker = std::string(config_variable) + "=" + config_.string();
  // The kernel names the program file with every link resolved.
  std::error_code failed;
  const auto executable = std::filesystem::weakly_canonical(program(), failed);
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    // A process may end during the scan or belong to another user; the link then cannot be read,
    // which gives an empty path and an error in `gone` rather than an exception.
    if (std::filesystem::read_symlink(entry.path() / "exe", gone) != executable) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    // The kernel lists the variables with a zero byte after each, hence the delimiter. They are
    // compared whole, so a longer path that begins alike is no match.
    for (std::string variable; std::getline(in, variable, '\0');) {
      if (variable == marker) {
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

void TestbedRun::end_programs(std::chrono::seconds patience) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Gives the programs time to end by themselves, looking every 50 ms, and kills what is still
  // there at the deadline. It does not ask them to stop; a test does that first.
  while (!running().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (int pid : running()) kill(pid, SIGKILL);
}

std::string program() { return TESTBED_PROGRAM; }

}  // namespace testbed
