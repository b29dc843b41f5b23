/*
 * Brings a filed PDF to its end, choosing by what lies at its path now. A missing PDF loses its
 * record, a changed one goes back to waiting, and an unchanged one is moved into "Filed" before
 * its record is deleted. Each failure returns at once, leaving later steps undone.
 */
#include "watched/filed.h"

#include <system_error>

#include "model/paths.h"
#include "watched/attributes.h"
#include "watched/containment.h"
#include "watched/free_name_move.h"

namespace watched {

using model::WatchedFile;
using model::WatchedState;

namespace {

model::Status make_filed_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // `is_directory` follows links, so a link to a directory passes here and is left to the next
  // check.
  if (!error && !std::filesystem::is_directory(folder, error)) error = std::make_error_code(std::errc::not_a_directory);
  // A "Filed" that leads elsewhere would carry the PDF out of the folder.
  if (!error && !model::lies_below(folder.parent_path(), folder, 1)) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (error) return model::Error::io("create " + folder.string() + ": " + error.message());
  return {};
}

}  // namespace

model::Result<Settled> settle_filed(const store::Store& store, WatchedFile record,
                                    const std::vector<WatchedFolder>& folders, const WallClock& wall_clock) {
  const auto now = attributes(record.path, Links::Keep);
  if (!now) {
    if (auto deleted = store.delete_watched(record.account, record.id); !deleted) return std::move(deleted).error();
    return Settled::Gone;
  }
  if (now->size != record.file_size || now->modified != record.modified) {
    // Takes over the new size and time, so later comparisons are made against the PDF as it is
    // now.
    record.file_size = now->size;
    record.modified = now->modified;
    record.detected_at = wall_clock();
    record.state = WatchedState::ToFile;
    // Otherwise `for_item` would still find this record by its finished upload.
    record.queue_item.reset();
    if (auto stored = store.put_watched(record.account, record.id, record.path, record); !stored) {
      return std::move(stored).error();
    }
    return Settled::Reoffered;
  }
  if (!record.path.has_parent_path() || !in_watched_folder(record, folders)) {
    return model::Error::invalid("The watched folder is unavailable");
  }
  const std::filesystem::path filed = record.path.parent_path() / "Filed";
  if (auto made = make_filed_folder(filed); !made) return std::move(made).error();
  if (auto moved = move_to_free_name(record.path, filed, record.file_name); !moved) return std::move(moved).error();
  // Deleted only after the move: if this fails, the next attempt finds no PDF at the old path and
  // removes the record as Gone.
  if (auto deleted = store.delete_watched(record.account, record.id); !deleted) return std::move(deleted).error();
  return Settled::Moved;
}

}  // namespace watched
