#include "app/commands/snapshot.h"

#include "model/record_json.h"
#include "store/settings.h"
#include "watched/filing.h"

namespace commands {
namespace {

template <typename T>
void member(model::JsonWriter& writer, std::string_view name, const T& value) {
  writer.key(name);
  model::JsonCodec<T>::write(writer, value);
}

}  // namespace

model::Result<std::string> write_snapshot(Host& host) {
  std::optional<model::Account> account;
  if (auto signed_in = host.account()) account = std::move(signed_in).value();

  model::Settings settings;
  std::vector<model::QueueItem> queue;
  std::vector<model::EditSession> edits;
  std::vector<model::WatchedFile> to_file;
  if (account) {
    const auto& store = host.store();
    const auto id = account->id();
    auto stored_settings = store::settings(store, id);
    if (!stored_settings) return std::move(stored_settings).error();
    settings = std::move(stored_settings).value();
    auto items = store.list(id);
    if (!items) return std::move(items).error();
    queue = std::move(items).value();
    auto sessions = store.edits(id);
    if (!sessions) return std::move(sessions).error();
    edits = std::move(sessions).value();
    auto waiting = watched::to_file(store, id);
    if (!waiting) return std::move(waiting).error();
    to_file = std::move(waiting).value();
  }

  model::JsonWriter writer;
  writer.begin_object();
  member(writer, "account", account);
  member(writer, "settings", settings);
  member(writer, "queue", queue);
  member(writer, "edits", edits);
  member(writer, "to_file", to_file);
  member(writer, "version", host.version());
  member(writer, "update", host.waiting_update());
  writer.end_object();
  return std::move(writer).finish();
}

Reply snapshot(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto written = write_snapshot(host);
  if (!written) return Reply::error(written.error());
  return Reply::written(std::move(written).value());
}

}  // namespace commands
