/*
 * Carries out the page's actions on an editing session. Each action gets the signed-in account
 * first and passes its id on with the session id; those that change the session emit the changed
 * event only after the editing call succeeded. Showing and discarding answer directly, while
 * finishing and saving a copy are returned as a PoolJob.
 */
#include "app/commands/edit_session.h"

#include <filesystem>

#include "app/commands/host.h"
#include "app/commands/events.h"
#include "app/commands/handler.h"
#include "editing/saving.h"
#include "editing/sessions.h"

namespace commands {

model::Status show_edit(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto session = editing::get(host.store(), account->id(), id);
  if (!session) return std::move(session).error();
  std::error_code missing;
  // Resolving to a canonical path also requires the file to exist, so a copy that has gone is
  // reported through `missing` instead of an exception. The test below then stops before the file
  // manager is asked.
  auto shown = std::filesystem::canonical(editing::copy_of(host.store(), *session), missing);
  if (missing || !host.desktop().reveal(shown)) return model::Error::invalid("The folder could not open");
  return {};
}

model::Status finish_editing(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto finished = editing::finish(host.store(), account->id(), id);
  if (!finished) return std::move(finished).error();
  emit_changed(host);
  return {};
}

model::Status save_edit_copy(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto saved = editing::save_copy(host.store(), account->id(), id);
  if (!saved) return std::move(saved).error();
  emit_changed(host);
  return {};
}

model::Status discard_edit(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  const auto& store = host.store();
  // Two layers: an empty result is a failure, while a result holding none means there is no upload
  // to cancel. Hence `*pending` tests for an upload and `**pending` is its id.
  auto pending = editing::discard(store, account->id(), id);
  if (!pending) return std::move(pending).error();
  // The copy is gone either way; an upload that cannot be flagged goes on
  // and its outcome finds no session to change.
  if (*pending) (void)store.request_cancel(account->id(), **pending);
  emit_changed(host);
  return {};
}

namespace {

using ById = model::Status (*)(Host&, const std::string&);

Reply answer(Host& host, const std::string& id, ById command) {
  auto done = command(host, id);
  return done ? Reply::null() : Reply::error(done.error());
}

// Runs the command within the call, so the reply is complete on return.
Reply by_id(Host& host, Arguments& args, ById command) {
  auto id = args.text("id");
  if (args.refused()) return *args.refused();
  return answer(host, id, command);
}

// For the commands that may hash and copy a large file: the window keeps
// painting while they do.
Staged on_pool_by_id(Host& host, Arguments& args, ById command) {
  auto id = args.text("id");
  if (args.refused()) return *args.refused();
  // The job owns its id and takes nothing from `args`, but it holds the Host by reference, so the
  // Host must outlive it. A refused id has already been answered without a job.
  return PoolJob{[&host, id = std::move(id), command] { return answer(host, id, command); }, unexpected_failure};
}

}  // namespace

// The bare name `show_edit` is overloaded; the ById parameter type selects the version that takes
// an id.
Reply show_edit(Host& host, Arguments& args) { return by_id(host, args, show_edit); }
Staged finish_editing(Host& host, Arguments& args) { return on_pool_by_id(host, args, finish_editing); }
Staged save_edit_copy(Host& host, Arguments& args) { return on_pool_by_id(host, args, save_edit_copy); }
Reply discard_edit(Host& host, Arguments& args) { return by_id(host, args, discard_edit); }

}  // namespace commands
