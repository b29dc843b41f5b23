#include "app/commands/file_turns.h"

#include <map>
#include <mutex>

namespace commands {
namespace {

struct Turn {
  std::mutex held;
  int users = 0;
};

std::mutex turns_lock;
// Entries exist only while some call uses them; map nodes stay put.
std::map<std::string, Turn> turns;

}  // namespace

FileTurn::FileTurn(const std::string& account, const std::string& file_uuid) : key_(account + '\n' + file_uuid) {
  Turn* turn;
  {
    std::lock_guard lock(turns_lock);
    turn = &turns[key_];
    ++turn->users;
  }
  turn->held.lock();
}

FileTurn::~FileTurn() {
  std::lock_guard lock(turns_lock);
  auto entry = turns.find(key_);
  entry->second.held.unlock();
  if (--entry->second.users == 0) turns.erase(entry);
}

}  // namespace commands
