#include "store/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace store {
namespace {

model::Error failure(sqlite3* db) { return model::Error::sql(sqlite3_errmsg(db)); }

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one call waits for other connections' locks and for a
// descriptor, in all.
std::atomic<milliseconds::rep> busy_timeout_ms{5000};

bool out_of_descriptors(sqlite3* db) {
  const int error = db != nullptr ? sqlite3_system_errno(db) : 0;
  return error == EMFILE || error == ENFILE;
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement::~Statement() { sqlite3_finalize(statement_); }

model::Result<bool> Statement::step() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return failure(db_);
  }
}

std::optional<std::string_view> Statement::text(int column) const {
  if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (bytes == nullptr) return std::nullopt;  // out of memory while converting
  return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

namespace testing {

void set_busy_timeout(milliseconds timeout) { busy_timeout_ms = timeout.count(); }

}  // namespace testing

model::Result<Connection> Connection::open_now(const std::filesystem::path& directory, Sync sync, milliseconds busy,
                                               bool& descriptors_ran_out) {
  descriptors_ran_out = false;
  const std::string file = (directory / "queue.sqlite").string();
  sqlite3* db = nullptr;
  // Each connection stays on the thread that opened it, so SQLite's own
  // per-connection mutex would only cost time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int opened = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (opened != SQLITE_OK) {
    descriptors_ran_out = out_of_descriptors(db);
    model::Error error = model::Error::sql(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    sqlite3_close_v2(db);
    return error;
  }
  Connection connection(db);
  if (sqlite3_busy_timeout(db, static_cast<int>(busy.count())) != SQLITE_OK) return failure(db);
  // The pragma reads the schema, and so opens the log, the connection's
  // second descriptor: here, where running out of them can still be waited
  // out.
  if (auto set = connection.set_sync(sync); !set) {
    descriptors_ran_out = out_of_descriptors(db);
    return std::move(set).error();
  }
  return connection;
}

model::Result<Connection> Connection::open(const std::filesystem::path& directory, Sync sync) {
  const milliseconds timeout(busy_timeout_ms.load());
  const auto give_up = Clock::now() + timeout;
  bool descriptors_ran_out = false;
  auto opened = open_now(directory, sync, timeout, descriptors_ran_out);
  if (opened || !descriptors_ran_out) return opened;
  // The other connections of this process hold every descriptor it may
  // open, and close theirs as their operations end: wait for them as for a
  // lock. Openers that waited take turns, so that no two of them each hold
  // one of a connection's two descriptors while waiting for another. Each
  // counts its wait from its own start, however many are ahead of it, and
  // leaves its connection only what is left of it for locks.
  static std::timed_mutex turns;
  model::Error unavailable = std::move(opened).error();
  const std::unique_lock turn(turns, give_up);
  if (!turn.owns_lock()) return unavailable;
  for (auto pause = milliseconds(1);; pause = std::min(pause * 2, milliseconds(20))) {
    const auto now = Clock::now();
    if (now >= give_up) return unavailable;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, give_up - now));
    const auto left = std::max(milliseconds(0), std::chrono::floor<milliseconds>(give_up - Clock::now()));
    auto retried = open_now(directory, sync, left, descriptors_ran_out);
    if (retried || !descriptors_ran_out) return retried;
    unavailable = std::move(retried).error();
  }
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), sync_(other.sync_), deferral_(std::move(other.deferral_)) {}

Connection::~Connection() { sqlite3_close_v2(db_); }

model::Status Connection::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  model::Error error = model::Error::sql(message != nullptr ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return error;
}

model::Result<Statement> Connection::query(std::string_view sql, std::initializer_list<std::string_view> parameters) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr) != SQLITE_OK) {
    return failure(db_);
  }
  Statement statement(db_, prepared);
  int index = 1;
  for (std::string_view parameter : parameters) {
    // A null pointer would bind SQL NULL instead of the empty text.
    const char* bytes = parameter.data() != nullptr ? parameter.data() : "";
    if (sqlite3_bind_text64(prepared, index++, bytes, parameter.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
      return failure(db_);
    }
  }
  return statement;
}

void Connection::renew_busy_timeout() { sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout_ms.load())); }

int Connection::changes() const { return sqlite3_changes(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Connection::defer_checkpoints(int pages, std::function<void()> due) {
  deferral_ = std::make_unique<Deferral>(Deferral{pages, std::move(due)});
  // Takes the place of SQLite's own hook, which checkpoints inside the commit.
  sqlite3_wal_hook(
      db_,
      [](void* data, sqlite3*, const char*, int pages) {
        const auto* deferral = static_cast<const Deferral*>(data);
        if (pages >= deferral->pages) deferral->due();
        return SQLITE_OK;
      },
      deferral_.get());
}

model::Status Connection::checkpoint() {
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK) {
    return failure(db_);
  }
  return {};
}

model::Status Connection::set_sync(Sync sync) {
  if (sync_ == sync) return {};
  const char* level = sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
  if (auto set = execute(level); !set) return set;
  sync_ = sync;
  return {};
}

}  // namespace store
