/*
 * Hashes a file with SHA-256 one chunk at a time, so memory use does not grow with the file, and
 * returns the digest in base64.
 */
#include <cerrno>
#include <memory>

#include "model/encoding.h"
#include "model/sha256.h"
#include "spool/copy.h"
#include "spool/chunk_ring.h"
#include "spool/spool.h"

namespace spool {

model::Result<std::string> checksum(const std::filesystem::path& path) {
  auto file = detail::open_source(path);
  if (!file) return std::move(file).error();
  // Left uninitialised, since only the bytes a read filled are hashed.
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(detail::chunk_size);
  model::Sha256 digest;
  for (;;) {
    const long got = detail::read_some(file->get(), buffer.get(), detail::chunk_size);
    if (got < 0) return detail::io_error("read", path, errno);
    if (got == 0) break;
    digest.update(buffer.get(), static_cast<std::size_t>(got));
  }
  return model::base64(digest.finish());
}

}  // namespace spool
