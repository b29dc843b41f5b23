#include <sys/stat.h>

#include "editing/local_copy.h"
#include "editing/sessions.h"

namespace editing {

std::filesystem::path copy_of(const store::Store& store, const model::EditSession& session) {
  auto own = session_folder(store.directory(), session.account, session.id) / session.local_path.filename();
  struct stat status {};
  if (trusted_copy(store.directory(), own) && ::lstat(own.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    return own;
  }
  return session.local_path;
}

}  // namespace editing
