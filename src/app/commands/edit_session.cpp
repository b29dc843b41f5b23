#include "app/commands/edit_session.h"

#include <filesystem>

#include "app/commands/host.h"
#include "app/commands/events.h"
#include "editing/saving.h"
#include "editing/sessions.h"

namespace commands {

model::Status show_edit(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto session = editing::get(host.store(), account->id(), id);
  if (!session) return std::move(session).error();
  std::error_code missing;
  auto shown = std::filesystem::canonical(session->local_path, missing);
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
  auto pending = editing::discard(store, account->id(), id);
  if (!pending) return std::move(pending).error();
  // The copy is gone either way; an upload that cannot be flagged goes on
  // and its outcome finds no session to change.
  if (*pending) (void)store.request_cancel(account->id(), **pending);
  emit_changed(host);
  return {};
}

namespace {

Reply by_id(Host& host, Arguments& args, model::Status (*command)(Host&, const std::string&)) {
  auto id = args.text("id");
  if (args.refused()) return *args.refused();
  auto done = command(host, id);
  return done ? Reply::null() : Reply::error(done.error());
}

}  // namespace

Reply show_edit(Host& host, Arguments& args) { return by_id(host, args, show_edit); }
Reply finish_editing(Host& host, Arguments& args) { return by_id(host, args, finish_editing); }
Reply save_edit_copy(Host& host, Arguments& args) { return by_id(host, args, save_edit_copy); }
Reply discard_edit(Host& host, Arguments& args) { return by_id(host, args, discard_edit); }

}  // namespace commands
