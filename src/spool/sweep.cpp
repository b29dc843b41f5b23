#include <unistd.h>

#include <system_error>

#include "spool/spool.h"

namespace spool {
namespace {

namespace fs = std::filesystem;

bool finished(model::QueueState state) {
  return state == model::QueueState::Completed || state == model::QueueState::Cancelled;
}

// Visits each entry of `folder`; an unreadable folder has none.
template <typename Visit>
void each_entry(const fs::path& folder, Visit visit) {
  std::error_code failed;
  for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed)) {
    visit(*entry);
  }
}

}  // namespace

void remove_finished_copies(const store::Store& store) {
  // Each account's copies lie in a folder named by the account, each named
  // by its item.
  each_entry(store.spool_directory(), [&store](const fs::directory_entry& account) {
    std::error_code failed;
    if (!account.is_directory(failed)) return;
    each_entry(account.path(), [&](const fs::directory_entry& copy) {
      std::error_code unreadable;
      if (!copy.is_regular_file(unreadable)) return;
      auto item = store.item(account.path().filename().native(), copy.path().filename().native());
      // The row's copy must be this very file.
      std::error_code unnamed;
      if (item && finished(item->state) && fs::equivalent(copy_of(store, *item), copy.path(), unnamed)) {
        ::unlink(copy.path().c_str());
      }
    });
  });
}

}  // namespace spool
