/*
 * Owns file descriptors and repeats read(2) and write(2) calls that a signal interrupts, so
 * callers see only real failures.
 */
#include "spool/files.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace spool::detail {

Fd::~Fd() { close(); }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool Fd::close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  // Forgotten even when the close fails: Linux has released the number by then, and a second close
  // could hit a file opened since.
  fd_ = -1;
  return result == 0;
}

long read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this, a write that keeps taking nothing would loop forever; errno is set because
    // such a write reports no error itself.
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace spool::detail
