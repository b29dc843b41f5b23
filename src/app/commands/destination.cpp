/*
 * Checks a Destination before it is used and keeps the list of recent Clients. The stored form of
 * `remember` runs the in-memory form inside the store's Settings update, so both follow the same
 * rules for order, duplicates and length. The check does not depend on the store.
 */
#include "app/commands/destination.h"

#include "model/uuid.h"
#include "store/settings.h"

namespace commands {
namespace {

bool absent_or_uuid(const std::optional<std::string>& text) { return !text || model::is_uuid(*text); }

}  // namespace

model::Error unavailable() { return model::Error::invalid("This Client or folder is unavailable"); }

model::Status validate_destination(const model::Destination& destination) {
  if (!model::is_uuid(destination.client_uuid) || !absent_or_uuid(destination.folder_uuid) ||
      !absent_or_uuid(destination.task_uuid) || !absent_or_uuid(destination.request_item_uuid)) {
    return unavailable();
  }
  if (destination.request_item_uuid && !destination.task_uuid) {
    return model::Error::invalid("Choose the Job for this item");
  }
  const std::string& kind = destination.destination;
  bool has_folder = destination.folder_uuid.has_value();
  // A folder kind needs a folder uuid and the other two forbid one, so "root" with a folder fails,
  // as does a kind not named here.
  bool fits = ((kind == "root" || kind == "uploads") && !has_folder) || (kind == "folder" && has_folder);
  if (!fits) return model::Error::invalid("Choose a Client and folder");
  return {};
}

void remember(model::Settings& settings, model::Destination destination) {
  destination.task_uuid.reset();
  destination.task_name.reset();
  destination.request_item_uuid.reset();
  destination.request_item_name.reset();
  auto& recent = settings.recent_clients;
  // Erasing before inserting keeps one entry per Client: with A, B, C stored, remembering B gives
  // B, A, C.
  std::erase_if(recent, [&](const model::Destination& d) { return d.client_uuid == destination.client_uuid; });
  recent.insert(recent.begin(), std::move(destination));
  // Drops the oldest entries from the end. The test matters, because resizing a shorter list would
  // pad it with empty Destinations.
  if (recent.size() > recent_clients_limit) recent.resize(recent_clients_limit);
}

model::Status remember(const store::Store& store, const model::Account& account, model::Destination destination) {
  auto written = store::update_settings(store, account.id(),
                                        [&](model::Settings& settings) { remember(settings, std::move(destination)); });
  if (!written) return std::move(written).error();
  return {};
}

}  // namespace commands
