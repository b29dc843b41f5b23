#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "model/error.h"
#include "model/io_error.h"

namespace spool::detail {

// An open file descriptor, closed when the object goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes now and reports whether the kernel took the close without error.
  bool close();

 private:
  int fd_ = -1;
};

using model::io_error;

// read(2) that repeats a read interrupted by a signal; -1 with errno on failure.
long read_some(int fd, void* buffer, std::size_t size);
// Writes every byte, going on after short writes; false with errno on failure.
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace spool::detail
