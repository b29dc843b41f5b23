/*
 * Writes one extended attribute and sorts the outcome into done, unsupported or failed.
 */
#include "platform/xattr/attributes.h"

#include <sys/xattr.h>

#include <cerrno>

namespace platform::xattr {
namespace {

std::string user_name(std::string_view name) { return "user." + std::string(name); }

}  // namespace

Written write_user(const std::filesystem::path& path, std::string_view name, std::string_view value) {
  // Flags of 0 create the attribute or replace its value; the explicit size lets the value contain
  // zero bytes.
  if (::setxattr(path.c_str(), user_name(name).c_str(), value.data(), value.size(), 0) == 0) return {};
  int error = errno;
  if (error == ENOTSUP) return Written{Written::How::Unsupported, error};
  return Written{Written::How::Failed, error};
}

}  // namespace platform::xattr
