/*
 * Streams a range of a local file to object storage as an HTTP PUT through curl. Each call opens
 * the file, sets up the shared client for its address and headers, and lets curl pull the body
 * through `read_range` while `perform` runs. The answer becomes the part's tag or an error. The
 * client is the only thing kept from one call to the next, so everything that differs between PUTs
 * has to be set again each time.
 */
#include "app/worker/put.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/network/addresses.h"
#include "app/network/client.h"
#include "app/network/stall_limit.h"

namespace worker {
namespace {

// The spool copy, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  // Two owners would close the same descriptor twice, and the second close could hit a file opened
  // since.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The byte range that the read callback hands to curl.
struct Range {
  int fd;
  std::uint64_t next;
  std::uint64_t left;
};

size_t read_range(char* buffer, size_t size, size_t count, void* data) {
  auto* range = static_cast<Range*>(data);
  // With room in curl's buffer, a range of 100,000 bytes goes out as 65,536, then 34,464, then 0.
  // That 0 is the normal end of the body, so it is answered before `pread`, whose own 0 means the
  // file ended too early.
  std::size_t wanted = std::min<std::uint64_t>({size * count, range->left, put_piece});
  if (wanted == 0) return 0;
  ssize_t got;
  do {
    got = ::pread(range->fd, buffer, wanted, static_cast<off_t>(range->next));
  } while (got < 0 && errno == EINTR);
  // A copy that shrank or cannot be read ends the transfer: returning 0
  // here would announce a body shorter than its Content-Length.
  if (got <= 0) return CURL_READFUNC_ABORT;
  range->next += static_cast<std::uint64_t>(got);
  range->left -= static_cast<std::uint64_t>(got);
  return static_cast<size_t>(got);
}

// Reports all bytes as taken, since curl fails a transfer whose write callback returns another
// count.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

bool visible(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace

model::Result<std::string> put(std::string_view address, std::string_view checksum, std::uint64_t offset,
                               std::uint64_t length, const std::filesystem::path& copy,
                               const std::string& content_type) {
  // The temporary object takes its client with it, so no connection is kept for a later call.
  return PartUploads().put(address, checksum, offset, length, copy, content_type);
}

PartUploads::PartUploads() = default;
PartUploads::PartUploads(PartUploads&&) noexcept = default;
PartUploads::~PartUploads() = default;

model::Result<std::string> PartUploads::put(std::string_view address, std::string_view checksum,
                                            std::uint64_t offset, std::uint64_t length,
                                            const std::filesystem::path& copy, const std::string& content_type) {
  // Opened first, so a missing copy fails before a client is made. `O_CLOEXEC` keeps the
  // descriptor out of programs started meanwhile.
  int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return model::Error::io("open " + copy.string() + ": " + std::strerror(errno));
  OpenFile file(fd);

  if (!http_) {
    auto made = network::client();
    if (!made) return std::move(made).error();
    // Stored only once made, so after a failure the next PUT tries again.
    http_ = std::make_unique<network::Client>(std::move(made).value());
  }
  network::Client* http = http_.get();
  auto checked = network::storage_url(address);
  if (!checked) return std::move(checked).error();
  if (auto targeted = http->target(*checked); !targeted) return std::move(targeted).error();
  if (auto limited = network::limit_stalls(*http); !limited) return std::move(limited).error();

  // curl writes Content-Length from the size below; "Expect:" and "Accept:"
  // take away the headers it would add of its own accord. An empty type
  // still goes out, as "Content-Type:" with nothing after it.
  std::vector<std::string> headers{
      content_type.empty() ? std::string("Content-Type;") : "Content-Type: " + content_type,
      "x-amz-checksum-sha256: " + std::string(checksum),
      "Expect:",
      "Accept:",
  };
  if (auto set = http->set_headers(headers); !set) return std::move(set).error();

  // curl keeps a pointer to this local, which is valid only until the method returns. Each PUT
  // must therefore set `CURLOPT_READDATA` again before `perform`.
  Range range{file.fd(), offset, length};
  CURL* curl = http->handle();
  // `curl_easy_setopt` is variadic and converts nothing: the `1L` and the cast to `curl_off_t`
  // must match the types curl reads.
  bool ok = curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length)) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, &read_range) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_READDATA, &range) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard) == CURLE_OK;
  if (!ok) return model::Error::network("curl refused the upload settings");

  auto answer = http->perform();
  if (!answer) return std::move(answer).error();
  // A transfer that ran to its end can still carry a refusal, so the status is judged apart from
  // the transfer error.
  if (answer->status < 200 || answer->status > 299) return model::Error::api(answer->status);
  auto tag = answer->header("etag");
  // A missing or unprintable tag is no error here; `process` refuses the empty text for a part but
  // not for a whole file.
  if (!tag || !visible(*tag)) return std::string();
  return std::move(*tag);
}

}  // namespace worker
