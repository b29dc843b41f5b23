#include <sys/stat.h>

#include <cerrno>

#include "editing/local_copy.h"
#include "editing/sessions.h"
#include "model/io_error.h"

namespace editing {
namespace {

// Only these say that nothing is at the path; any other failure (no right
// to look, a failing disk or network home) leaves that open.
bool gone(int error) { return error == ENOENT || error == ENOTDIR; }

// The copy in its own session's folder, when it is there as a regular file;
// none when nothing is there, an error when that could not be looked at or
// when what is there lies elsewhere (a folder on the way linked to another
// disk): a copy the program may not act on is still a copy.
model::Result<std::optional<std::filesystem::path>> own_copy(const store::Store& store,
                                                             const model::EditSession& session) {
  auto own = session_folder(store.directory(), session.account, session.id) / session.local_path.filename();
  struct stat status {};
  if (::lstat(own.c_str(), &status) != 0) {
    if (gone(errno)) return std::optional<std::filesystem::path>();
    return model::io_error("inspect", own, errno);
  }
  if (!S_ISREG(status.st_mode)) return std::optional<std::filesystem::path>();
  if (!trusted_copy(store.directory(), own)) return model::Error::io("the copy lies outside the editing folder");
  return std::optional<std::filesystem::path>(std::move(own));
}

}  // namespace

std::filesystem::path copy_of(const store::Store& store, const model::EditSession& session) {
  auto own = own_copy(store, session);
  return own && *own ? std::move(**own) : session.local_path;
}

model::Result<std::optional<std::filesystem::path>> existing_copy(const store::Store& store,
                                                                  const model::EditSession& session) {
  auto own = own_copy(store, session);
  if (!own || *own) return own;
  struct stat status {};
  if (::stat(session.local_path.c_str(), &status) == 0) return std::optional<std::filesystem::path>(session.local_path);
  if (gone(errno)) return std::optional<std::filesystem::path>();
  return model::io_error("inspect", session.local_path, errno);
}

}  // namespace editing
