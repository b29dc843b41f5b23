/*
 * Makes what the benchmarks measure against: files of pseudo-random bytes, a store whose log is
 * emptied, and queue items of finished uploads. The functions share no state, and noise and items
 * come out the same for the same arguments. Items are only built in memory; the caller inserts
 * them.
 */
#include "bench_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "store/connection.h"

namespace bench {

bool write_noise(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
  const std::uint64_t block_bytes = block.size() * sizeof(std::uint64_t);
  // The fixed seed gives files of one size the same bytes, and so the same checksum. It must not
  // be 0, from which these shifts yield only zeros.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  bool ok = true;
  for (std::uint64_t written = 0; ok && written < size; written += block_bytes) {
    for (auto& word : block) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      word = state;
    }
    // For 2.5 MiB the lengths are 1, 1 and 0.5 MiB; a short write counts as failure.
    const std::uint64_t length = std::min(size - written, block_bytes);
    ok = ::write(fd, block.data(), length) == static_cast<ssize_t>(length);
  }
  ok = ok && ::fsync(fd) == 0;
  // close comes before ok so that the descriptor is released even after a failed write.
  return ::close(fd) == 0 && ok;
}

bool checkpoint(const std::filesystem::path& store_directory) {
  auto db = store::Connection::open(store_directory);
  return db && db->execute("PRAGMA wal_checkpoint(TRUNCATE)").ok();
}

model::QueueItem completed_item(int n, const std::string& account) {
  model::QueueItem item;
  // Adding n to a twelve-digit number keeps the last group's width: 7 gives 100000000007.
  item.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + n);
  item.account = account;
  item.source = "/home/ana/Documents/Clients/Harlow & Sons/2024/return-" + std::to_string(n) + ".pdf";
  item.spool = "/home/ana/.local/share/corvanta/spool/" + account + "/" + item.id;
  item.file_name = "return-" + std::to_string(n) + ".pdf";
  item.file_size = 12'582'912;
  item.content_type = "application/pdf";
  item.checksum = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
  // 12 MiB in parts of 5 MiB makes three: 5, 5 and 2.
  item.part_checksums.assign(3, item.checksum);
  model::Destination destination;
  destination.client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
  destination.client_name = "Harlow & Sons";
  destination.folder_uuid = "c0ffee00-1234-4abc-8def-0123456789ab";
  destination.folder_name = "2024 Return";
  destination.destination = "folder";
  item.destination = destination;
  item.state = model::QueueState::Completed;
  item.session = "upload-session-" + std::to_string(n);
  for (std::uint64_t part = 1; part <= 3; ++part) item.parts.push_back({part, "\"9b2cf535f27731c974343645a3985328\""});
  item.web_url = "https://app.corvanta.com/files/" + item.id;
  return item;
}

}  // namespace bench
