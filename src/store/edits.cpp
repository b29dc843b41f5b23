#include "store/rows.h"
#include "store/store.h"

namespace store {

using editing::EditSession;

model::Result<EditSession> Store::edit(const std::string& account, const std::string& id) const {
  return rows::read<EditSession>(directory_, "SELECT payload FROM edits WHERE account=?1 AND id=?2", {account, id});
}

model::Result<std::vector<EditSession>> Store::edits(const std::string& account) const {
  return rows::read_all<EditSession>(
      directory_, "SELECT payload FROM edits WHERE account=?1 ORDER BY created_at, rowid", {account});
}

model::Status Store::put_edit(const std::string& account, const std::string& id, const EditSession& session) const {
  auto payload = model::to_json(session);
  if (!payload) return std::move(payload).error();
  // An id held by another account is left as it is, without an error.
  auto written = rows::write(directory_,
                             "INSERT INTO edits(id, account, payload) VALUES (?1, ?2, ?3)\n"
                             "ON CONFLICT(id) DO UPDATE SET payload=excluded.payload WHERE edits.account=excluded.account",
                             {id, account, *payload});
  if (!written) return std::move(written).error();
  return {};
}

model::Status Store::delete_edit(const std::string& account, const std::string& id) const {
  auto deleted = rows::write(directory_, "DELETE FROM edits WHERE account=?1 AND id=?2", {account, id});
  if (!deleted) return std::move(deleted).error();
  return {};
}

}  // namespace store
