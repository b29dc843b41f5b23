#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/network/client.h"
#include "model/result.h"

namespace worker {

// Bytes handed to the connection per read of the spool copy, the size of
// curl's own upload buffer: memory stays flat whatever the size of the
// file, and a large part does not cost a system call every 4 KiB.
inline constexpr std::size_t put_piece = 65'536;

// One PUT of `length` bytes of an item's spool copy (`copy`, where it lies
// now), from `offset`, to an object-storage address that the workspace
// handed out. Sends exactly "Content-Length", "Content-Type"
// (`content_type`, the item's) and "x-amz-checksum-sha256"
// (`checksum`) besides the client's own user agent, streams the body from
// the file and never buffers it whole. Answers the "etag" header when every
// byte of it is visible ASCII or a tab (as received, quotes included), else
// an empty text. `Error::Io` when the copy cannot be opened, "The upload
// address is invalid" for an address outside object storage (nothing is
// sent), `Error::Network` when the transfer fails or stalls, `Error::Api`
// with the storage's status for any answer outside 2xx.
model::Result<std::string> put(std::string_view address, std::string_view checksum, std::uint64_t offset,
                               std::uint64_t length, const std::filesystem::path& copy,
                               const std::string& content_type);

// The PUTs of one upload's parts, as `put` sends them, over one client: a
// part to the storage host of the part before reuses its connection and TLS
// session while the host keeps them open, instead of a new handshake per
// part. Every PUT still sets its own address, headers, stall limit and
// certificate checks.
class PartUploads {
 public:
  PartUploads();
  PartUploads(PartUploads&&) noexcept;
  ~PartUploads();

  model::Result<std::string> put(std::string_view address, std::string_view checksum, std::uint64_t offset,
                                 std::uint64_t length, const std::filesystem::path& copy,
                               const std::string& content_type);

 private:
  // Made by the first PUT; a client that cannot be made fails that PUT.
  std::unique_ptr<network::Client> http_;
};

}  // namespace worker
