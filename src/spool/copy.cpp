#include "spool/copy.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "model/encoding.h"
#include "model/sha256.h"
#include "spool/chunk_ring.h"

namespace spool {
namespace detail {
namespace {

static_assert(model::part_size % chunk_size == 0, "whole chunks fill a part exactly");

// The copy goes to the page cache in writes of this size, not a chunk at a
// time. The kernel sizes the page-cache blocks it takes for a write by the
// write's length, and large blocks come from large runs of free memory; a
// virtual machine that hands such runs back to its host has to fault every
// page of them in again while the write fills it. With 1 MiB writes a 1 GiB
// copy spent 2 to 5 s in the kernel's copy on such a machine; with 64 KiB
// writes it spent about what `cp` spends.
constexpr std::size_t write_piece = 65'536;

enum Stage : std::size_t { whole_stage, part_stage, write_stage, stage_count };

// Hashing twice (the whole file and its parts) and writing the copy each get
// a thread, so that a large file takes about as long as the slowest of them
// instead of their sum.
class CopyStages {
 public:
  static model::Result<std::unique_ptr<CopyStages>> start(int target) {
    std::unique_ptr<CopyStages> stages(new CopyStages(target));
    try {
      CopyStages* raw = stages.get();
      stages->threads_.emplace_back(
          [raw] { raw->ring_.run(whole_stage, [raw](auto chunk) { raw->hash_whole(chunk); }); });
      stages->threads_.emplace_back(
          [raw] { raw->ring_.run(part_stage, [raw](auto chunk) { raw->hash_part(chunk); }); });
      stages->threads_.emplace_back([raw] { raw->ring_.run(write_stage, [raw](auto chunk) { raw->write(chunk); }); });
    } catch (const std::system_error& e) {
      return model::Error::io(std::string("cannot start a copy thread: ") + e.what());
    }
    return stages;
  }

  ~CopyStages() { stop(); }

  ChunkRing& ring() { return ring_; }
  // The errno of the first write that failed, or 0.
  int write_error() const { return write_error_.load(std::memory_order_relaxed); }

  // Waits for every stage to take the last chunk; afterwards the digests
  // are final.
  void stop() {
    ring_.close();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  model::Digest whole_digest() { return whole_.finish(); }
  std::vector<model::Digest> part_digests() {
    if (part_bytes_ > 0) parts_.push_back(part_.finish());
    return std::move(parts_);
  }

 private:
  explicit CopyStages(int target) : target_(target), ring_(stage_count) {}

  void hash_whole(std::span<const std::uint8_t> chunk) { whole_.update(chunk.data(), chunk.size()); }

  // Relies on the reader never letting a chunk span two parts.
  void hash_part(std::span<const std::uint8_t> chunk) {
    part_.update(chunk.data(), chunk.size());
    part_bytes_ += chunk.size();
    assert(part_bytes_ <= model::part_size);
    if (part_bytes_ == model::part_size) {
      parts_.push_back(part_.finish());
      part_ = model::Sha256();
      part_bytes_ = 0;
    }
  }

  void write(std::span<const std::uint8_t> chunk) {
    if (write_error() != 0) return;
    for (std::size_t at = 0; at < chunk.size(); at += write_piece) {
      if (!write_all(target_, chunk.data() + at, std::min(write_piece, chunk.size() - at))) {
        write_error_.store(errno, std::memory_order_relaxed);
        return;
      }
    }
    written_ += chunk.size();
    if (written_ % model::part_size == 0) {
      // Starts putting each finished part on the device now, so the one sync
      // at the end finds little left to do. Its errors surface in that sync.
      ::sync_file_range(target_, static_cast<off_t>(written_ - model::part_size), model::part_size,
                        SYNC_FILE_RANGE_WRITE);
    }
  }

  int target_;
  model::Sha256 whole_;
  model::Sha256 part_;
  std::uint64_t part_bytes_ = 0;
  std::vector<model::Digest> parts_;
  std::uint64_t written_ = 0;
  std::atomic<int> write_error_{0};
  ChunkRing ring_;
  std::vector<std::thread> threads_;
};

}  // namespace

model::Result<Fd> open_source(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return io_error("open", path, errno);
  return fd;
}

model::Result<Fd> create_target(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return io_error("create", path, errno);
  return fd;
}

model::Result<Copied> copy_and_hash(const Fd& source, const std::filesystem::path& source_path, const Fd& target,
                                    const std::filesystem::path& target_path, StageWaits* waits) {
  auto started = CopyStages::start(target.get());
  if (!started) return std::move(started).error();
  CopyStages& stages = **started;

  // Advice only; a copy goes on without it.
  ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::uint64_t total = 0;
  while (stages.write_error() == 0) {
    const auto buffer = stages.ring().buffer();
    // Reads stop at each part's end so that a chunk belongs to one part.
    const std::uint64_t left_in_part = model::part_size - total % model::part_size;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left_in_part));
    const long got = read_some(source.get(), buffer.data(), wanted);
    if (got < 0) return io_error("read", source_path, errno);
    if (got == 0) break;
    stages.ring().submit(static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  stages.stop();
  if (waits != nullptr) {
    *waits = {stages.ring().filler_wait(), stages.ring().stage_wait(whole_stage), stages.ring().stage_wait(part_stage),
              stages.ring().stage_wait(write_stage)};
  }
  if (const int error = stages.write_error(); error != 0) return io_error("write", target_path, error);
  if (::fdatasync(target.get()) != 0) return io_error("sync", target_path, errno);

  Copied copied;
  copied.checksum = model::base64(stages.whole_digest());
  // A file of one part is sent whole and lists no parts.
  const auto parts = stages.part_digests();
  if (total > model::part_size) {
    copied.part_checksums.reserve(parts.size());
    for (const auto& part : parts) copied.part_checksums.push_back(model::base64(part));
  }
  copied.bytes = total;
  return copied;
}

}  // namespace detail

model::Result<Copied> copy_and_hash(const std::filesystem::path& source, const std::filesystem::path& target) {
  auto from = detail::open_source(source);
  if (!from) return std::move(from).error();
  auto to = detail::create_target(target);
  if (!to) return std::move(to).error();
  return detail::copy_and_hash(*from, source, *to, target);
}

}  // namespace spool
