#include "app/commands/edit_session.h"

#include <filesystem>

#include "app/app/application.h"
#include "app/app/services.h"
#include "app/app/state.h"
#include "editing/saving.h"
#include "editing/sessions.h"

namespace commands {

model::Status show_edit(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto session = editing::get(app.state().store(), account->id(), id);
  if (!session) return std::move(session).error();
  std::error_code missing;
  auto shown = std::filesystem::canonical(session->local_path, missing);
  if (missing || !app.shell().reveal(shown)) return model::Error::invalid("The folder could not open");
  return {};
}

model::Status finish_editing(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto finished = editing::finish(app.state().store(), account->id(), id);
  if (!finished) return std::move(finished).error();
  app::emit_changed(app);
  return {};
}

model::Status save_edit_copy(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto saved = editing::save_copy(app.state().store(), account->id(), id);
  if (!saved) return std::move(saved).error();
  app::emit_changed(app);
  return {};
}

model::Status discard_edit(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  const auto& store = app.state().store();
  auto pending = editing::discard(store, account->id(), id);
  if (!pending) return std::move(pending).error();
  // The copy is gone either way; an upload that cannot be flagged goes on
  // and its outcome finds no session to change.
  if (*pending) (void)store.request_cancel(account->id(), **pending);
  app::emit_changed(app);
  return {};
}

}  // namespace commands
