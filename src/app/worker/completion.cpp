#include "app/worker/completion.h"

#include <filesystem>

#include "editing/saving.h"
#include "spool/spool.h"
#include "watched/filing.h"

namespace worker {

model::Status completed(const Context& context, const store::Store& store, model::QueueItem& item,
                        const RemoteFile& file) {
  if (item.version_of) {
    if (!file.version) return model::Error::invalid("The server could not confirm this version");
    auto saved = editing::saved(store, item.account, item, *file.version, context.wall_clock());
    if (!saved) return std::move(saved).error();
  }
  item.web_url = file.web_url;
  item.state = model::QueueState::Completed;
  item.error.reset();
  item.retry_at = 0;
  if (auto stored = store.save(item); !stored) return stored;
  (void)watched::uploaded(store, item.account, item, context.wall_clock);
  // Deleting a large copy keeps the kernel busy for a while (dropping its
  // cached pages, discarding its blocks), and the next item need not wait for
  // that. A copy that a crash leaves is swept at the next start.
  context.in_background([copy = spool::copy_of(store, item)] {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
  });
  return {};
}

void notify_request_item(const Context& context, const model::QueueItem& item,
                         const std::optional<RequestItemOutcome>& outcome) {
  if (!outcome) return;
  const std::string name = outcome->name.value_or("the request");
  if (outcome->attached) {
    context.notify("Added to " + outcome->request.value_or(name), item.file_name + " is attached to " + name + ".");
  } else {
    context.notify(item.file_name + " was filed", "It couldn't be added to " + name + ". Attach it on the Job in Corvanta.");
  }
}

}  // namespace worker
