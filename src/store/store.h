#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/edit_session.h"
#include "model/json.h"
#include "model/queue_item.h"
#include "model/result.h"
#include "model/watched_file.h"

namespace store {

class Connection;

// The program's only persistent state: "queue.sqlite" in the per-user data
// folder. Every operation opens its own connection, except on a thread that
// holds one (`HeldConnection`).
class Store {
 public:
  using TextVisitor = std::function<model::Status(std::string_view)>;

  // Creates the folder (owner-only) with its "spool" folder and the schema.
  static model::Result<Store> open(const std::filesystem::path& directory);

  const std::filesystem::path& directory() const { return directory_; }
  // At least the length of all stored record text together: each lies
  // whole in the database file or its log.
  std::uint64_t stored_bytes() const;
  std::filesystem::path spool_directory() const { return directory_ / "spool"; }

  // Queue rows.
  model::Result<bool> insert(const model::QueueItem& item) const;
  model::Status insert_batch(const std::vector<model::QueueItem>& items) const;
  model::Result<model::QueueItem> item(const std::string& account, const std::string& id) const;
  model::Result<std::vector<model::QueueItem>> list(const std::string& account) const;
  // The stored JSON text of each of `list`'s items, in its order, for callers
  // that pass records on as text. `visit` sees each text only during its
  // call; its first failure (or the store's) ends the walk and is returned.
  model::Status list_texts(const std::string& account, const TextVisitor& visit) const;
  // `list` without the completed and cancelled items, which the worker never
  // takes up again; as cheap with thousands of finished items as with none.
  model::Result<std::vector<model::QueueItem>> unfinished(const std::string& account) const;
  // Those of `ids` that name a row of the account, found through the index
  // of ids without reading any record.
  model::Result<std::vector<std::string>> ids_among(const std::string& account,
                                                    const std::vector<std::string>& ids) const;
  // The `spool` path that each of the account's rows names, as stored,
  // without decoding the rest of its record; a row without one as text fails
  // the walk, as in `list_texts`.
  model::Status list_spools(const std::string& account, const TextVisitor& visit) const;
  model::Status save(const model::QueueItem& item) const;
  // `save` for an upload's progress after each stored part, without waiting
  // for the disk: a power cut can lose the last part's tag, and that part is
  // sent again; nothing else is lost and the row stays whole.
  model::Status save_progress(const model::QueueItem& item) const;
  model::Status request_cancel(const std::string& account, const std::string& id) const;
  model::Result<bool> cancellation_requested(const std::string& account, const std::string& id) const;

  // Editing sessions.
  model::Result<model::EditSession> edit(const std::string& account, const std::string& id) const;
  model::Result<std::vector<model::EditSession>> edits(const std::string& account) const;
  // As `list_texts`, for `edits`.
  model::Status edits_texts(const std::string& account, const TextVisitor& visit) const;
  // Every account's sessions, oldest first.
  model::Result<std::vector<model::EditSession>> all_edits() const;
  model::Status put_edit(const std::string& account, const std::string& id, const model::EditSession& session) const;
  model::Status delete_edit(const std::string& account, const std::string& id) const;
  // Queues `item` as the new version of `session` and writes the session in
  // one transaction: both or neither. False, with nothing written, when an
  // item with that id is already queued.
  model::Result<bool> insert_version(const model::QueueItem& item, const model::EditSession& session) const;

  // Watched files.
  model::Result<model::WatchedFile> watched_file(const std::string& account, const std::string& id) const;
  model::Result<std::vector<model::WatchedFile>> watched_files(const std::string& account) const;
  model::Status put_watched(const std::string& account, const std::string& id, const std::filesystem::path& path,
                            const model::WatchedFile& file) const;
  model::Status delete_watched(const std::string& account, const std::string& id) const;
  // Queues `item` and writes `file` (which names it) in one transaction:
  // both or neither.
  model::Status insert_filing(const model::QueueItem& item, const model::WatchedFile& file) const;

  // Settings: none when the key has no row. T is one of std::optional<Account>
  // (a stored null reads as none), Settings, std::string, std::filesystem::path, bool.
  template <typename T>
  model::Result<std::optional<T>> setting(const std::string& key) const;
  template <typename T>
  model::Status set(const std::string& key, const T& value) const;
  // What `key` holds; a key without a row gets `value` first. Callers racing
  // on a missing key all get the one value that was stored. T: std::string.
  template <typename T>
  model::Result<T> setting_or_add(const std::string& key, const T& value) const;

 private:
  Store(std::filesystem::path directory, std::shared_ptr<const Connection> held)
      : directory_(std::move(directory)), held_(std::move(held)) {}

  std::filesystem::path directory_;
  // Open, unused, for as long as any copy of this store lives. The last
  // connection to the database to close checkpoints the log, syncs and
  // deletes it; without this one every operation's own connection would be
  // that last one and pay for it.
  std::shared_ptr<const Connection> held_;
};

}  // namespace store
