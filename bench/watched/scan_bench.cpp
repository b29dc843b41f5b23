// The upload worker scans the watched folders on every pass, 2 seconds
// apart, all day; a busy print folder collects many PDFs that wait for
// filing. This measures an idle pass once every PDF is recorded, which is
// what the scan costs nearly all the time, beside what no scan can do
// without: reading each PDF's attributes once. Goal: at most 20 ms per pass
// with 10,000 PDFs.
//
// Usage: bench_watched_scan [pdfs (2000)] [rounds (20)]

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "store/store.h"
#include "watched/folder_watch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int pdfs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string account(64, 'a');

  std::string pattern = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path folder = root / "Corvanta Print";
  fs::create_directories(folder);
  for (int n = 0; n < pdfs; ++n) {
    std::ofstream(folder / ("Return " + std::to_string(n) + ".pdf")) << std::string(2048, 'x');
  }
  auto store = store::Store::open(root / "data");
  if (!store) return 1;
  const std::vector<watched::WatchedFolder> folders{{folder, 0, std::nullopt}};

  watched::FolderWatch watch;
  using namespace std::chrono_literals;
  (void)watch.poll(*store, account, folders, 0s);
  auto offered = watch.poll(*store, account, folders, 3s);
  if (!offered || offered->files.size() != static_cast<std::size_t>(pdfs) || !bench::checkpoint(store->directory())) {
    std::fprintf(stderr, "the PDFs were not offered\n");
    return 1;
  }

  std::vector<double> passes;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    auto polled = watch.poll(*store, account, folders, std::chrono::seconds(5 + 2 * round));
    passes.push_back(milliseconds(Clock::now() - begin));
    if (!polled || polled->changed) {
      std::fprintf(stderr, "an idle pass changed something\n");
      return 1;
    }
  }
  std::vector<double> listings;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    if (!store->watched_files(account)) return 1;
    listings.push_back(milliseconds(Clock::now() - begin));
  }
  std::vector<double> attribute_reads;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    struct stat info {};
    for (const auto& entry : fs::directory_iterator(folder)) (void)::lstat(entry.path().c_str(), &info);
    attribute_reads.push_back(milliseconds(Clock::now() - begin));
  }
  // What the scan itself does at the least: one listing, and each PDF's
  // attributes read through the open folder.
  std::vector<double> folder_reads;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 1;
    struct stat info {};
    while (const dirent* entry = ::readdir(dir)) {
      (void)::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(dir);
    folder_reads.push_back(milliseconds(Clock::now() - begin));
  }
  std::sort(passes.begin(), passes.end());
  std::sort(folder_reads.begin(), folder_reads.end());
  std::sort(listings.begin(), listings.end());
  std::sort(attribute_reads.begin(), attribute_reads.end());
  std::printf("idle scan of %d recorded PDFs: median %.2f ms, worst %.2f ms over %d passes\n", pdfs,
              passes[passes.size() / 2], passes.back(), rounds);
  std::printf("listing the records from the store, which an idle pass leaves out: median %.2f ms\n", listings[listings.size() / 2]);
  std::printf("for comparison, listing the folder and reading each PDF's attributes once: median %.2f ms\n",
              attribute_reads[attribute_reads.size() / 2]);
  std::printf("the same through the open folder, as the scan reads them: median %.2f ms\n",
              folder_reads[folder_reads.size() / 2]);
  fs::remove_all(root);
  return 0;
}
