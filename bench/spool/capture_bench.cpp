// Times the capture of one large file against copying it with cp and hashing
// it with openssl, on the same file in the same run, and prints the ratio of
// the capture to the slower of the two.
//
//   bench_spool_capture [folder] [size in MiB]   (defaults: /tmp, 1024)

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spool/spool.h"
#include "store/store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int rounds = 3;

bool run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Their output would only clutter the table.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool make_source(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  bool ok = true;
  for (std::uint64_t written = 0; ok && written < size; written += 1 << 20) {
    for (auto& word : block) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      word = state;
    }
    ok = ::write(fd, block.data(), 1 << 20) == (1 << 20);
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Deleting a large file leaves work for the file system (freeing and
// discarding its blocks); finishing it here keeps it out of the next timing.
void remove_and_settle(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  ::sync();
}

double median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// Seconds taken by `work`; negative when it failed.
double timed(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return ok ? took.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp";
  const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
  const fs::path work = folder / ("spool-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path source = work / "large.pdf";
  const fs::path copy = work / "copy.pdf";

  int exit_code = 0;
  auto store = store::Store::open(work / "data");
  if (!store || !make_source(source, mib << 20)) {
    std::fprintf(stderr, "cannot prepare %s\n", work.c_str());
    exit_code = 1;
  }

  ::sync();
  std::array<std::vector<double>, 4> times;  // cp, cp and sync, openssl, capture
  for (int round = 0; exit_code == 0 && round < rounds; ++round) {
    times[0].push_back(timed([&] { return run({"cp", source, copy}); }));
    remove_and_settle(copy);
    times[1].push_back(timed([&] { return run({"cp", source, copy}) && run({"sync", "--data", copy}); }));
    remove_and_settle(copy);
    times[2].push_back(timed([&] { return run({"openssl", "dgst", "-sha256", source}); }));
    std::string spooled;
    times[3].push_back(timed([&] {
      auto item = spool::capture(*store, "bench", source);
      if (!item) std::fprintf(stderr, "capture failed: %s\n", item.error().debug().c_str());
      if (item) spooled = item->spool;
      return item.ok();
    }));
    if (!spooled.empty()) remove_and_settle(spooled);
    for (const auto& series : times) {
      if (series.back() < 0) exit_code = 1;
    }
  }

  if (exit_code == 0) {
    const double cp = median(times[0]);
    const double cp_sync = median(times[1]);
    const double dgst = median(times[2]);
    const double capture = median(times[3]);
    std::printf("file               %llu MiB, median of %d rounds\n", static_cast<unsigned long long>(mib), rounds);
    std::printf("cp                 %.3f s\n", cp);
    std::printf("cp + sync --data   %.3f s\n", cp_sync);
    std::printf("openssl dgst       %.3f s\n", dgst);
    std::printf("capture            %.3f s\n", capture);
    std::printf("capture / slower of cp and openssl: %.2f (goal 1.25 or less)\n", capture / std::max(cp, dgst));
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return exit_code;
}
