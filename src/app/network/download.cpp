/*
 * Streams one HTTP GET to disk through a temporary sibling of the target. download() prepares the
 * folder, decides whether the account's token goes along, and sets the limits before it hands curl
 * a PartialFile to write to. During perform() curl passes each piece of the body to on_body, which
 * stores it or records a failure and stops the transfer. Afterwards the recorded failure is looked
 * at first, then the transport result, then the status, and only then does finish() put the file
 * in place.
 */
#include "app/network/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/network/addresses.h"
#include "app/network/client.h"
#include "app/network/credential.h"

namespace network {
namespace {

model::Error io_error(const std::string& what, const std::filesystem::path& path, int code) {
  return model::Error::io(what + " " + path.string() + ": " + std::strerror(code));
}

bool successful(long status) { return status >= 200 && status <= 299; }

model::Error not_downloaded() {
  return model::Error::invalid("This file couldn't be downloaded. Try again, or open it in Corvanta");
}

// The partial file, opened when the first byte of a successful answer
// arrives (or after the transfer, for an empty body), closed when it goes
// and removed then unless it became the target.
class PartialFile {
 public:
  PartialFile(CURL* curl, std::filesystem::path path, std::uint64_t max_bytes)
      : curl_(curl), path_(std::move(path)), max_bytes_(max_bytes) {}
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // finish() sets fd_ to -1 once it has closed the file, so nothing is closed twice. created_
  // stays false when opening failed, so a path this object never opened is not removed.
  ~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !renamed_) ::unlink(path_.c_str());
  }

  // curl takes a return other than `length` as an error and ends the transfer, so 0 is how this
  // stops it. The cause is kept in failure_, since curl itself would report only a general write
  // error.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* file = static_cast<PartialFile*>(self);
    std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(file->curl_, CURLINFO_RESPONSE_CODE, &status);
    if (!successful(status)) return length;  // the body of a refusal is not kept
    // received_ never passes max_bytes_, so the subtraction cannot wrap as a sum could. With a
    // limit of 100 and 90 received, a piece of 10 fits and one of 11 is refused before any of it
    // is written.
    if (length > file->max_bytes_ - file->received_) {
      file->failure_ = not_downloaded();
      return 0;
    }
    file->received_ += length;
    if (!file->open()) return 0;
    // write() may take less than it was given, so the loop goes on from the first unwritten byte.
    // A return of 0 sets no errno, hence the ENOSPC.
    for (std::size_t written = 0; written < length;) {
      ssize_t wrote = ::write(file->fd_, data + written, length - written);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        file->failure_ = io_error("write", file->path_, wrote < 0 ? errno : ENOSPC);
        return 0;
      }
      written += static_cast<std::size_t>(wrote);
    }
    return length;
  }

  // Can be called for every piece: an open file is success at once, and a recorded failure is not
  // tried again. O_TRUNC drops what a leftover partial file held.
  bool open() {
    if (fd_ >= 0) return true;
    if (failure_) return false;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failure_ = io_error("create", path_, errno);
    created_ = fd_ >= 0;
    return created_;
  }

  // The sync comes before the rename, so that the target's name does not come to stand for content
  // still unwritten. An early return leaves renamed_ false and the destructor removes the partial
  // file.
  model::Status finish(const std::filesystem::path& target) {
    if (!open()) return take_failure();
    if (::fsync(fd_) != 0) return io_error("sync", path_, errno);
    int closed = ::close(fd_);
    // Cleared before the result is looked at: on Linux the descriptor is gone even when close()
    // reports an error.
    fd_ = -1;
    if (closed != 0) return io_error("close", path_, errno);
    if (::rename(path_.c_str(), target.c_str()) != 0) return io_error("rename", path_, errno);
    renamed_ = true;
    return {};
  }

  bool failed() const { return failure_.has_value(); }
  // Call only when failed() is true; there is no value to take otherwise.
  model::Error take_failure() { return std::move(*failure_); }

 private:
  CURL* curl_;
  std::filesystem::path path_;
  const std::uint64_t max_bytes_;
  std::uint64_t received_ = 0;
  int fd_ = -1;
  bool created_ = false;
  bool renamed_ = false;
  std::optional<model::Error> failure_;
};

}  // namespace

model::Status download(std::string_view address, const std::filesystem::path& target,
                       const model::Account& account, std::uint64_t max_bytes, StallLimit limit) {
  auto folder = target.parent_path();
  // A bare name such as "a.txt" has an empty parent path, and a path ending in "/" has no file
  // name; both are refused.
  if (folder.empty() || !target.has_filename()) return model::Error::invalid("The editing folder is unavailable");
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return model::Error::io("create " + folder.string() + ": " + made.message());

  auto parsed = url::parse(address);
  if (!parsed) return model::Error::invalid("The download address is invalid");

  auto http = client();
  if (!http) return std::move(http).error();
  std::vector<std::string> headers;
  if (parsed->origin() == account.origin) {
    if (auto targeted = http->target(*parsed); !targeted) return std::move(targeted).error();
    auto bearer = token(account);
    if (!bearer) return std::move(bearer).error();
    headers.push_back("Authorization: Bearer " + *bearer);
  } else {
    // Elsewhere the address must be object storage, and no credential of
    // the account goes with it.
    auto checked = storage_url(address);
    if (!checked) return std::move(checked).error();
    if (auto targeted = http->target(*checked); !targeted) return std::move(targeted).error();
  }
  if (auto limited = limit_stalls(*http, limit); !limited) return std::move(limited).error();
  if (auto set = http->set_headers(headers); !set) return std::move(set).error();

  auto partial = target;
  partial.replace_extension("partial");
  CURL* curl = http->handle();
  // The curl handle keeps a plain pointer to `file`, so it must stay in place until perform() has
  // returned.
  PartialFile file(curl, partial, max_bytes);
  bool ok = curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &PartialFile::on_body) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file) == CURLE_OK;
  if (!ok) return model::Error::network("curl refused the download settings");

  auto answer = http->perform();
  if (file.failed()) return file.take_failure();
  // An unsuccessful answer cut short still arrives here with its status.
  if (!answer) return std::move(answer).error();
  // on_body kept nothing of such an answer, so there is no partial file to remove here.
  if (!successful(answer->status)) return not_downloaded();
  return file.finish(target);
}

}  // namespace network
