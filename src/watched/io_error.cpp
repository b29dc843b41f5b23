/*
 * Builds an error from the failed call's name, its path and errno's text.
 */
#include "watched/io_error.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace watched {

model::Error io_error(const char* call, const std::filesystem::path& path) {
  // Copied first, because building the strings below may change errno.
  const int code = errno;
  return model::Error::io(std::string(call) + " " + path.string() + ": " + std::system_category().message(code));
}

}  // namespace watched
