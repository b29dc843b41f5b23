#include "platform/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::process {
namespace {

using Clock = std::chrono::steady_clock;
// While the child runs with its output closed, its exit is looked for this often.
constexpr std::chrono::milliseconds exit_check_every{5};
// Upper bound of one wait on the output pipe, so that an exit is noticed soon.
constexpr std::chrono::milliseconds read_slice{20};

model::Error failure(const char* what, int error) {
  return model::Error::io(std::string(what) + ": " + std::strerror(error));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool have_actions = false;
  bool have_attributes = false;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }
};

int prepare(SpawnSetup& setup, int output) {
  if (int e = posix_spawn_file_actions_init(&setup.actions)) return e;
  setup.have_actions = true;
  if (int e = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return e;
  if (int e = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0)) return e;
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO)) return e;

  if (int e = posix_spawnattr_init(&setup.attributes)) return e;
  setup.have_attributes = true;
  // The child starts with default signal handling and nothing blocked, whatever
  // this process has set up, and in a group of its own so that a timeout can
  // end it together with any helper it forked.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int e = posix_spawnattr_setsigmask(&setup.attributes, &none)) return e;
  if (int e = posix_spawnattr_setsigdefault(&setup.attributes, &all)) return e;
  if (int e = posix_spawnattr_setpgroup(&setup.attributes, 0)) return e;
  return posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// Reads what the pipe holds now; false once it reports its end (or fails).
bool drain(int fd, std::string& output) {
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

Ended ended_from(int status, std::string output) {
  if (WIFEXITED(status)) return Ended{Ended::How::Exited, WEXITSTATUS(status), std::move(output)};
  return Ended{Ended::How::Signalled, WIFSIGNALED(status) ? WTERMSIG(status) : 0, std::move(output)};
}

int poll_ms(Clock::duration wait) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::max<decltype(ms)>(ms, 0));
}

}  // namespace

model::Result<Ended> run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure("pipe", errno);
  Fd reader(ends[0]);
  Fd writer(ends[1]);
  if (::fcntl(reader.get(), F_SETFL, O_NONBLOCK) != 0) return failure("fcntl", errno);

  SpawnSetup setup;
  if (int e = prepare(setup, writer.get())) return failure("posix_spawn set-up", e);

  std::string name = program.string();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(name.data());
  std::vector<std::string> copies(arguments);
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  bool search = name.find('/') == std::string::npos;
  int spawned = search ? posix_spawnp(&pid, name.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                       : posix_spawn(&pid, name.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (spawned != 0) return failure("posix_spawn", spawned);
  writer.reset();  // only the child may hold the writing end, so its exit ends the output

  const auto deadline = Clock::now() + limit;
  std::string output;
  bool output_open = true;
  while (true) {
    int status = 0;
    pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      // Whatever a helper of the child still writes is not waited for.
      if (output_open) drain(reader.get(), output);
      return ended_from(status, std::move(output));
    }
    if (waited < 0 && errno != EINTR) return failure("waitpid", errno);

    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return Ended{Ended::How::TimedOut, 0, std::move(output)};
    }

    if (output_open) {
      pollfd watch{reader.get(), POLLIN, 0};
      int ready = ::poll(&watch, 1, poll_ms(std::min<Clock::duration>(left, read_slice)));
      if (ready > 0) output_open = drain(reader.get(), output);
    } else {
      ::poll(nullptr, 0, poll_ms(std::min<Clock::duration>(left, exit_check_every)));
    }
  }
}

}  // namespace platform::process
