#include "store/rows.h"
#include "store/store.h"
#include "model/utf8.h"

namespace store {

using watched::WatchedFile;

model::Result<WatchedFile> Store::watched_file(const std::string& account, const std::string& id) const {
  return rows::read<WatchedFile>(directory_, "SELECT payload FROM watched WHERE account=?1 AND id=?2", {account, id});
}

model::Result<std::vector<WatchedFile>> Store::watched_files(const std::string& account) const {
  return rows::read_all<WatchedFile>(
      directory_, "SELECT payload FROM watched WHERE account=?1 ORDER BY created_at, rowid", {account});
}

model::Status Store::put_watched(const std::string& account, const std::string& id, const std::filesystem::path& path,
                                 const WatchedFile& file) const {
  auto payload = model::to_json(file);
  if (!payload) return std::move(payload).error();
  // The path column keeps the text of the first insert; a later put of the
  // same id replaces only the payload.
  auto written = rows::write(directory_,
                             "INSERT INTO watched(id, account, path, payload) VALUES (?1, ?2, ?3, ?4)\n"
                             "ON CONFLICT(id) DO UPDATE SET payload=excluded.payload WHERE watched.account=excluded.account",
                             {id, account, model::utf8_lossy(path.native()), *payload});
  if (!written) return std::move(written).error();
  return {};
}

model::Status Store::delete_watched(const std::string& account, const std::string& id) const {
  auto deleted = rows::write(directory_, "DELETE FROM watched WHERE account=?1 AND id=?2", {account, id});
  if (!deleted) return std::move(deleted).error();
  return {};
}

}  // namespace store
