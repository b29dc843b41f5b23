/*
 * Commands for the start at login, opening workspace pages in the browser, and updates. Each one
 * refuses bad arguments before it does anything else, then turns the outcome of the host's work
 * into a reply, with null where there is nothing to tell.
 */
#include "app/commands/application.h"

#include "app/commands/events.h"
#include "links/workspace_link.h"
#include "store/settings.h"

namespace commands {

Reply set_autostart(Host& host, Arguments& args) {
  const bool enabled = args.flag("enabled");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  const auto& store = host.store();
  const auto id = account->id();
  // Unreadable Settings leave the entry alone.
  if (auto current = store::settings(store, id); !current) return Reply::error(current.error());
  // The desktop's entry changes before the stored setting, so when the desktop refuses, Settings
  // still show the old value.
  if (!host.desktop().set_autostart(enabled)) return Reply::failure("The start at login setting could not be saved");
  auto written = store::update_settings(store, id, [&](model::Settings& settings) { settings.autostart = enabled; });
  if (!written) return Reply::error(written.error());
  emit_changed(host);
  return Reply::null();
}

Reply open_web(Host& host, Arguments& args) {
  const auto address = args.text("url");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  // The address is resolved against the account's own origin, and the browser gets the link that
  // comes back, not the text passed in.
  auto link = links::workspace_link(account->origin, address);
  if (!link) return Reply::error(link.error());
  if (!host.desktop().open_address(*link)) return Reply::failure("The browser could not open");
  return Reply::null();
}

Reply check_update(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto version = host.fetch_update();
  if (!version) return Reply::error(version.error());
  // Two layers: a failed check was answered above, while a check that worked but found no version
  // answers null.
  return *version ? Reply::value(**version) : Reply::null();
}

Reply install_update(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto installed = host.install_update();
  if (!installed) return Reply::error(installed.error());
  // False means that nothing was installed, so the program goes on running without a restart.
  if (!*installed) return Reply::null();
  // Returns only when the program could not be run again; the installed
  // version then starts with the next launch.
  (void)host.desktop().restart();
  return Reply::null();
}

}  // namespace commands
