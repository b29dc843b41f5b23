/*
 * Queues files that the user picked or dropped. Both commands check their arguments and the
 * account at once and leave the slow part to a job: a pick gives a dialog job that hands on a pool
 * job, a drop gives a pool job directly. Both end in `enqueue`, whose steps run in a fixed order:
 * check the destination, capture the files, remember the destination, announce the change.
 */
#include "app/commands/adding_files.h"

#include <iterator>

#include "app/commands/destination.h"
#include "app/commands/events.h"
#include "app/commands/file_url.h"
#include "spool/spool.h"

namespace commands {
namespace {

constexpr const char* last_pick_folder = "last_pick_folder";

bool is_folder(const std::optional<std::filesystem::path>& path) {
  // With an error code passed in, a missing or unreadable path gives false instead of throwing.
  std::error_code error;
  return path && std::filesystem::is_directory(*path, error);
}

// The picker's start: the folder of the last pick while it still is one,
// else the Documents folder, else the picker's own choice.
std::optional<std::filesystem::path> start_folder(Host& host) {
  // A failed read, no stored value and a folder that has since gone all lead on to the Documents
  // folder.
  auto saved = host.store().setting<std::filesystem::path>(last_pick_folder);
  if (saved && is_folder(*saved)) return **saved;
  auto documents = host.desktop().documents_folder();
  if (is_folder(documents)) return documents;
  return std::nullopt;
}

Reply answer(const model::Status& status) { return status ? Reply::null() : Reply::error(status.error()); }

model::Result<std::vector<std::filesystem::path>> pick(Host& host) {
  commands::FilePick pick{start_folder(host), documents_filter,
                          {std::begin(documents_extensions), std::end(documents_extensions)}};
  auto picked = host.desktop().choose_files(pick);
  if (!picked) return std::move(picked).error();
  std::vector<std::filesystem::path> paths;
  paths.reserve(picked->size());
  // The picker gives each item as a path or as text that must map to a local path. One item that
  // does not refuses the whole pick: of three items with one remote, none is added.
  for (auto& item : *picked) {
    if (auto* path = std::get_if<std::filesystem::path>(&item)) {
      paths.push_back(std::move(*path));
    } else if (auto local = local_path_of(std::get<std::string>(item))) {
      paths.push_back(std::move(*local));
    } else {
      return model::Error::invalid("Choose local files");
    }
  }
  return paths;
}

model::Status add_picked(Host& host, const model::Account& account, const std::vector<std::filesystem::path>& paths,
                         const model::Destination& destination) {
  // Remembered before the destination is checked; a failure to remember
  // only means the next pick starts elsewhere.
  if (!paths.empty() && paths.front().has_parent_path()) {
    (void)host.store().set(last_pick_folder, paths.front().parent_path());
  }
  return enqueue(host, account, paths, destination);
}

}  // namespace

model::Status enqueue(Host& host, const model::Account& account, std::span<const std::filesystem::path> paths,
                      const model::Destination& destination) {
  if (auto valid = validate_destination(destination); !valid) return valid;
  const auto& store = host.store();
  // Capture comes before remembering, so a batch that fails leaves the recent Clients as they were
  // and sends no event.
  if (auto captured = spool::capture_batch(store, account.id(), paths, destination); !captured) return captured;
  auto remembered = remember(store, account, destination);
  emit_changed(host);
  return remembered;
}

Staged choose_files(Host& host, Arguments& args) {
  auto destination = args.destination("destination");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  // The account is fixed here, before the dialog opens: files go to whoever was signed in when the
  // command came, even if that changes while the user chooses.
  return DialogJob{[&host, account = std::move(account).value(),
                    destination = std::move(destination)]() -> std::variant<Reply, PoolJob> {
                     auto paths = pick(host);
                     if (!paths) return Reply::error(paths.error());
                     // The pool job owns its own copies, since it may run after the dialog job is
                     // gone; only `host` is held by reference and must outlive both.
                     return PoolJob{[&host, account, destination, paths = std::move(paths).value()] {
                                      return answer(add_picked(host, account, paths, destination));
                                    },
                                    "File selection failed"};
                   },
                   "File selection failed"};
}

Staged accept_drop(Host& host, Arguments& args) {
  auto paths = args.paths("paths");
  auto destination = args.destination("destination");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  // Taking the paths uses them up, so it waits until the arguments and the account have passed; a
  // refusal before this point leaves the drop available for another try.
  if (!host.take_dropped(paths)) return Reply::failure("Drop the files again");
  return PoolJob{[&host, account = std::move(account).value(), paths = std::move(paths),
                  destination = std::move(destination)] { return answer(enqueue(host, account, paths, destination)); },
                 "The files could not be queued"};
}

}  // namespace commands
