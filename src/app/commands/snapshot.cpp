#include "app/commands/snapshot.h"

#include "model/record_json.h"
#include "store/held_connection.h"
#include "store/settings.h"
#include "watched/filing.h"

namespace commands {
namespace {

template <typename T>
void member(model::JsonWriter& writer, std::string_view name, const T& value) {
  writer.key(name);
  model::JsonCodec<T>::write(writer, value);
}

// The records that `walk` hands over as stored text, as an array. A text
// that is its record's exact written form goes in as it is; any other is
// read and written again, so the answer is the same either way, and a
// record that cannot be read fails the snapshot as before.
template <typename T>
model::Status stored_records(model::JsonWriter& writer, std::string_view name,
                             const std::function<model::Status(const store::Store::TextVisitor&)>& walk) {
  writer.key(name);
  writer.begin_array();
  auto walked = walk([&writer](std::string_view text) -> model::Status {
    if (model::read_written_form<T>(text, nullptr)) {
      writer.written(text);
      return {};
    }
    auto record = model::from_json<T>(text);
    if (!record) return std::move(record).error();
    model::JsonCodec<T>::write(writer, *record);
    return {};
  });
  writer.end_array();
  return walked;
}

// The account's part of the snapshot, read in this order: settings, queue,
// editing copies, PDFs to file; the first failed read fails it.
model::Status write_account_state(model::JsonWriter& writer, const store::Store& store, const std::string& id) {
  // Opening a connection reads the schema again; four of them cost a short
  // history's snapshot more than its records do.
  const store::HeldConnection one_connection(store);
  auto settings = store::settings(store, id);
  if (!settings) return std::move(settings).error();
  member(writer, "settings", *settings);
  auto queue = stored_records<model::QueueItem>(
      writer, "queue", [&](const store::Store::TextVisitor& visit) { return store.list_texts(id, visit); });
  if (!queue) return queue;
  auto edits = stored_records<model::EditSession>(
      writer, "edits", [&](const store::Store::TextVisitor& visit) { return store.edits_texts(id, visit); });
  if (!edits) return edits;
  auto waiting = watched::to_file(store, id);
  if (!waiting) return std::move(waiting).error();
  member(writer, "to_file", *waiting);
  return {};
}

}  // namespace

model::Result<std::string> write_snapshot(Host& host) {
  std::optional<model::Account> account;
  if (auto signed_in = host.account()) account = std::move(signed_in).value();

  model::JsonWriter writer;
  if (account) {
    // Room for the whole answer at once: growing a long history's answer
    // step by step copies it over and over. Memory reserved but never
    // written costs nothing.
    writer.reserve(host.store().stored_bytes() + 4096);
  }
  writer.begin_object();
  member(writer, "account", account);
  if (account) {
    if (auto written = write_account_state(writer, host.store(), account->id()); !written) {
      return std::move(written).error();
    }
  } else {
    member(writer, "settings", model::Settings{});
    member(writer, "queue", std::vector<model::QueueItem>{});
    member(writer, "edits", std::vector<model::EditSession>{});
    member(writer, "to_file", std::vector<model::WatchedFile>{});
  }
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
