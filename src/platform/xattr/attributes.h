#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::xattr {

// What became of writing one extended attribute.
struct Written {
  enum class How { Done, Unsupported, Failed };
  How how = How::Done;
  int error = 0;  // the errno of a failure
};

// Writes `name` in the user namespace of extended attributes ("user." and the
// name) on the file at `path`, following a symbolic link. A file system that
// keeps no user attributes answers Unsupported.
Written write_user(const std::filesystem::path& path, std::string_view name, std::string_view value);

}  // namespace platform::xattr
