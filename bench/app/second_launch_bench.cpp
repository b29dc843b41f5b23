// A launch that finds the program running and hands over to it: the CPU time
// (user and system) and the peak resident memory of that process from its
// start to its end. Goal: at most 0.1 CPU-s and 20 MB.
//
//   scripts/with-display.sh build/bench/app/bench_second_launch [RUNS] [PROGRAM...]
//
// A first launch of the built program runs with its window hidden; then each
// round launches, one after the other, the program as the desktop starts it
// (the launcher), the windowed program run directly, and each further
// PROGRAM given (an older build, say), so that all are measured side by side
// against the same running instance. Every launch must hand over (exit code
// 0). A launch is forked from this small process, whose few MB of memory are
// therefore the floor of every peak.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "statistics.h"

namespace {

using bench::median;

struct Figures {
  std::string program;
  std::vector<double> cpu_seconds;
  std::vector<double> peak_mb;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_second_launch: %s\n", why.c_str());
  std::exit(1);
}

pid_t start(const std::vector<std::string>& arguments, int output) {
  const pid_t child = fork();
  if (child < 0) fail("cannot fork");
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(output >= 0 ? output : nothing, STDOUT_FILENO);
    dup2(output >= 0 ? output : nothing, STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Reads the first launch's output until its page has answered; false when
// it never does within a minute.
bool page_answered(int output) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{output, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find("page: reply to snapshot") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs <= 0) fail("RUNS must be a positive number");
  std::vector<Figures> figures{{LAUNCHER, {}, {}}, {WINDOWED_PROGRAM, {}, {}}};
  for (int i = 2; i < argc; ++i) figures.push_back({std::filesystem::absolute(argv[i]).string(), {}, {}});

  char folder_template[] = "/tmp/bench-second-launch-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_template);
  mkdir((folder / "runtime").c_str(), 0700);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  setenv("HOME", folder.c_str(), 1);

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) fail("no pipe");
  setenv("CORVANTA_TRACE_PAGE", "1", 1);
  const pid_t first = start({LAUNCHER, "--background"}, pipe_ends[1]);
  unsetenv("CORVANTA_TRACE_PAGE");
  close(pipe_ends[1]);
  if (!page_answered(pipe_ends[0])) fail("the first launch never showed its page");
  // Keep draining, so that the running program never blocks on its output.
  std::thread([output = pipe_ends[0]] {
    char buffer[4096];
    while (read(output, buffer, sizeof buffer) > 0) {
    }
  }).detach();

  for (int run = 0; run < runs; ++run) {
    for (auto& measured : figures) {
      const pid_t launch = start({measured.program}, -1);
      int status = 0;
      rusage usage{};
      if (wait4(launch, &status, 0, &usage) != launch) fail("lost a launch");
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(measured.program + " did not hand over");
      const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
      measured.cpu_seconds.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
      measured.peak_mb.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
      // The running program brings its window forward each time; launches
      // do not pile up on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  kill(first, SIGTERM);
  waitpid(first, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);

  for (const auto& measured : figures) {
    std::printf("%s: median %.3f CPU-s (worst %.3f, goal 0.1), median %.1f MB peak resident (worst %.1f, goal 20)"
                " over %d launches\n",
                measured.program.c_str(), median(measured.cpu_seconds),
                *std::max_element(measured.cpu_seconds.begin(), measured.cpu_seconds.end()), median(measured.peak_mb),
                *std::max_element(measured.peak_mb.begin(), measured.peak_mb.end()), runs);
  }
}
