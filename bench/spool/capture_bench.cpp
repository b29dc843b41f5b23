// Times the capture of one large file against copying it with cp and hashing
// it with openssl, on the same file in the same run, and prints the ratio of
// the capture to the slower of the two: of the medians, and the median of
// each round's own ratio.
//
//   bench_spool_capture [folder] [size in MiB] [rounds]   (defaults: /tmp, 1024, 6)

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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_data.h"
#include "spool/copy.h"
#include "spool/spool.h"
#include "store/store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// Deleting a large file leaves work for the file system (freeing and
// discarding its blocks); finishing it here keeps it out of the next timing.
void remove_and_settle(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  ::sync();
}

struct Timing {
  double wall = 0;
  // Processor time of this process and its children, every thread counted.
  double processor = 0;
  bool ok = true;
};

double processor_seconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Reads the whole file, so that it is in the page cache.
void read_through(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// Times `work`, which reads `source`. Other programs' memory use can push the
// file out of the page cache between two steps, and the step after pays for
// reading it back: each starts with it read through once, untimed.
Timing timed(const fs::path& source, const std::function<bool()>& work) {
  read_through(source);
  const double processor_before = processor_seconds();
  const auto start = std::chrono::steady_clock::now();
  Timing timing;
  timing.ok = work();
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.processor = processor_seconds() - processor_before;
  return timing;
}

Timing median(std::vector<Timing> timings) {
  std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
  return timings[timings.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp";
  const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 6;
  const fs::path work = folder / ("spool-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path source = work / "large.pdf";
  // Every timed copy lands in the folder the capture writes to: a folder
  // elsewhere can sit in another part of the disk that takes writes at
  // another pace.
  const fs::path copy = work / "data" / "spool" / "bench" / "copy.pdf";

  int exit_code = 0;
  auto store = store::Store::open(work / "data");
  fs::create_directories(copy.parent_path());
  if (!store || !bench::write_noise(source, mib << 20)) {
    std::fprintf(stderr, "cannot prepare %s\n", work.c_str());
    exit_code = 1;
  }

  ::sync();
  std::array<std::vector<Timing>, 5> times;  // cp, cp and sync, openssl, capture, copy with its waits
  std::vector<spool::detail::StageWaits> waits;
  const auto capture_once = [&] {
    std::string spooled;
    times[3].push_back(timed(source, [&] {
      auto item = spool::capture(*store, "bench", source);
      if (!item) std::fprintf(stderr, "capture failed: %s\n", item.error().debug().c_str());
      if (item) spooled = item->spool;
      return item.ok();
    }));
    if (!spooled.empty()) remove_and_settle(spooled);
  };
  const auto copy_once = [&] {
    spool::detail::StageWaits round_waits;
    times[4].push_back(timed(source, [&] {
      auto from = spool::detail::open_source(source);
      if (!from) return false;
      auto to = spool::detail::create_target(copy);
      return to && spool::detail::copy_and_hash(*from, source, *to, copy, &round_waits).ok();
    }));
    waits.push_back(round_waits);
    remove_and_settle(copy);
  };
  const auto durable_cp_once = [&] {
    times[1].push_back(timed(source, [&] { return run({"cp", source, copy}) && run({"sync", "--data", copy}); }));
    remove_and_settle(copy);
  };
  // This machine's disk writes a large file far more slowly right after some
  // steps than after others, whatever writes it: the three timed writers
  // (durable cp, capture, copy alone) take every place in turn.
  const std::array<std::function<void()>, 3> writers{durable_cp_once, capture_once, copy_once};
  std::vector<std::size_t> capture_places;
  for (int round = 0; exit_code == 0 && round < rounds; ++round) {
    times[0].push_back(timed(source, [&] { return run({"cp", source, copy}); }));
    remove_and_settle(copy);
    times[2].push_back(timed(source, [&] { return run({"openssl", "dgst", "-sha256", source}); }));
    for (std::size_t place = 0; place < writers.size(); ++place) {
      const std::size_t writer = (place + static_cast<std::size_t>(round)) % writers.size();
      if (writer == 1) capture_places.push_back(place + 1);
      writers[writer]();
    }
    for (const auto& series : times) {
      if (!series.back().ok) exit_code = 1;
    }
  }

  if (exit_code == 0) {
    const Timing durable_cp = median(times[1]);
    const Timing dgst = median(times[2]);
    const Timing capture = median(times[3]);
    std::printf("file %llu MiB, median of %d rounds   wall      processor\n", static_cast<unsigned long long>(mib), rounds);
    const char* names[] = {"cp", "cp + sync --data", "openssl dgst -sha256", "capture", "copy and digests alone"};
    for (std::size_t i = 0; i < times.size(); ++i) {
      const Timing middle = median(times[i]);
      std::printf("%-33s %7.3f s %7.3f s\n", names[i], middle.wall, middle.processor);
    }
    // Waiting, in the copy alone: the reader for a free buffer (the slowest
    // stage holds it back), each stage for data (the reader or the ring
    // holds it back).
    const auto median_of = [&](std::chrono::nanoseconds spool::detail::StageWaits::*field) {
      std::vector<double> values;
      for (const auto& w : waits) values.push_back(std::chrono::duration<double>(w.*field).count());
      std::sort(values.begin(), values.end());
      return values[values.size() / 2];
    };
    std::printf("stage waits (median): reader %.3f s, whole digest %.3f s, part digests %.3f s, write %.3f s\n",
                median_of(&spool::detail::StageWaits::reader), median_of(&spool::detail::StageWaits::whole_digest),
                median_of(&spool::detail::StageWaits::part_digests), median_of(&spool::detail::StageWaits::write));
    std::printf("capture / slower of durable cp and openssl: %.2f (goal 1.25 or less)\n",
                capture.wall / std::max(durable_cp.wall, dgst.wall));
    // Each round against its own durable cp and openssl, with the capture's
    // place among the three writers, and the median of these ratios.
    std::vector<double> ratios;
    std::printf("per round:");
    for (std::size_t round = 0; round < times[3].size(); ++round) {
      ratios.push_back(times[3][round].wall / std::max(times[1][round].wall, times[2][round].wall));
      std::printf(" %.2f (%.2f s, place %zu)", ratios.back(), times[3][round].wall, capture_places[round]);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("\nmedian of the rounds' ratios: %.2f (goal 1.25 or less)\n", ratios[ratios.size() / 2]);
    for (std::size_t round = 0; round < waits.size(); ++round) {
      const auto& w = waits[round];
      const auto in_seconds = [](std::chrono::nanoseconds wait) { return std::chrono::duration<double>(wait).count(); };
      std::printf("copy alone, round %zu (place %zu): %.3f s; waits: reader %.3f s, whole digest %.3f s, part digests %.3f s, "
                  "write %.3f s\n",
                  round + 1, (capture_places[round] % 3) + 1, times[4][round].wall, in_seconds(w.reader),
                  in_seconds(w.whole_digest), in_seconds(w.part_digests), in_seconds(w.write));
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return exit_code;
}
