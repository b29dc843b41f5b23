/*
 * Runs child programs for tests and gathers what they print. `spawn` puts a child's output on a
 * given descriptor; `Process` gives it the write end of a pipe and keeps the read end. The output
 * grows only while a waiting method runs, since those are what read the pipe. `status_` is set
 * once the child has been reaped, and until then the destructor kills and reaps it.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace app_test {
namespace {

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Changed names are left out here and added below, so an inherited value cannot hide the new
    // one.
    if (!changes.contains(text.substr(0, text.find('=')))) result.push_back(text);
  }
  for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into `texts`, which must outlive them unchanged; the closing null marks the
// end for the system call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

pid_t spawn(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment, int output_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open in the child, while the pipe's own descriptors close there
  // through O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto env = environment_with(environment);
  auto argv = pointers(arguments);
  auto envp = pointers(env);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return pid;
}

Process::Process(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  try {
    pid_ = spawn(std::move(arguments), environment, pipe_fds[1]);
  } catch (...) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw;
  }
  // While this process held a write end, reading would never reach the end of the output.
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
}

Process::~Process() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
}

// True also when nothing came in time; false at the end of the output or on a read error.
bool Process::read_some(int timeout_ms) {
  pollfd entry{output_fd_, POLLIN, 0};
  if (poll(&entry, 1, timeout_ms) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(output_fd_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool Process::wait_for_output(std::string_view text, std::chrono::seconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return output_.find(text) != std::string::npos;
  }
  return true;
}

void Process::signal(int number) const { kill(pid_, number); }

std::optional<int> Process::wait_exit(std::chrono::seconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!status_) {
    int status = 0;
    // Polled without blocking so that the pipe is drained in between: a child stuck on a full pipe
    // would never exit.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      status_ = status;
      return std::nullopt;
    }
    read_some(50);
  }
  // Collects what the child wrote just before it ended, and stops when nothing is waiting, as a
  // process it started may still hold the pipe open.
  while (read_some(0) && output_fd_ >= 0) {
    pollfd entry{output_fd_, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0) break;
  }
  // A child ended by a signal has no exit code.
  if (!WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

std::string run_command(const std::vector<std::string>& arguments) {
  Process process(arguments, {});
  process.wait_exit();
  return process.output();
}

}  // namespace app_test
