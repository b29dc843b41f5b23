#include "app/app/setup.h"

#include <algorithm>
#include <memory>

#include "app/app/application.h"
#include "app/app/failure_log.h"
#include "app/app/handlers.h"
#include "editing/reports.h"
#include "editing/sessions.h"
#include "model/account.h"
#include "spool/spool.h"

namespace app {
namespace {

// What an edit left where the user never looks (the user's own files kept
// beside an ended edit's copy, a copy that could not be put back): the
// failure log says where it is.
void log_edit_reports(const std::filesystem::path& logs) {
  editing::on_report([logs](const model::Error& finding) { failure_log::record(logs, "editing", finding); });
}

}  // namespace

std::optional<std::string> setup(Application& app) {
  auto store = store::Store::open(app.folders().data);
  if (!store.ok()) return failure_text(store.error());
  log_edit_reports(app.folders().logs);
  (void)editing::remove_abandoned(*store);  // downloads cut short by a crash
  (void)spool::remove_abandoned(*store);    // captures cut short by a crash
  // Read strictly: an unreadable account stops the start rather than
  // quietly signing the user out.
  auto account = store->setting<std::optional<model::Account>>("active_account");
  if (!account.ok()) return failure_text(account.error());
  std::optional<model::Account> signed_in;
  if (account->has_value() && account->value().has_value()) signed_in = *account->value();
  app.manage(std::make_unique<AppState>(std::move(store).value(), std::move(signed_in)));

  if (starts_hidden(app.arguments())) app.shell().hide();

  if (auto failure = app.shell().add_tray_icon(menu_items(), [&app](const std::string& id) { on_menu_event(app, id); })) {
    return failure;
  }

  for (const auto& task : app.hooks().background_tasks) {
    app.runtime().spawn([&app, task] { task(app); });
  }
  return std::nullopt;
}

bool starts_hidden(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--background") != arguments.end();
}

std::string failure_text(const model::Error& error) {
  std::string text = error.text();
  for (const auto& cause : error.causes()) text += " | " + cause;
  return text;
}

}  // namespace app
