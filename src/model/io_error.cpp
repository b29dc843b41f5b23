/*
 * Joins action, path and the system's reason into one cause, "action path: reason", with no deeper
 * causes.
 */
#include "model/io_error.h"

#include <string>
#include <system_error>

namespace model {

Error io_error(std::string_view action, const std::filesystem::path& path, int error_number) {
  return Error::io(std::string(action) + " " + path.string() + ": " + std::system_category().message(error_number));
}

}  // namespace model
