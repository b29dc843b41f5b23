/*
 * Keeps keychain items as the members of one JSON object on disk. Reading, writing and removing
 * all take the mutex and load the file afresh, so nothing is cached between calls, and a change
 * goes back through save as a whole new file. The mutex belongs to one object: it orders the calls
 * made on that object, not those of a second object or process using the same file.
 */
#include "testbed/file_keychain.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace testbed {
namespace {

// The newline keeps the parts apart: {"ab", "c"} and {"a", "bc"} would both give "abc" without it.
std::string key(const platform::keychain::ItemName& name) { return name.service + "\n" + name.account; }

model::Result<nlohmann::json> load(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A file that cannot be opened counts as an empty keychain, which is how the first write gets
  // started.
  if (!in) return nlohmann::json::object();
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& error) {
    return model::Error::io("the test keychain " + file.string() + " is not JSON: " + error.what());
  }
}

// Written beside and renamed, so that a kill never leaves half a file.
model::Status save(const std::filesystem::path& file, const nlohmann::json& items) {
  const auto written = file.string() + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    out << items.dump();
    // Flushed and checked before the rename, so that a failed write leaves the earlier file in
    // place.
    if (!out.flush()) return model::Error::io("cannot write " + written);
  }
  std::error_code failed;
  std::filesystem::rename(written, file, failed);
  if (failed) return model::Error::io("cannot replace " + file.string() + ": " + failed.message());
  return {};
}

}  // namespace

model::Result<std::optional<std::string>> FileKeychain::read(const platform::keychain::ItemName& name) {
  std::lock_guard lock(mutex_);
  auto items = load(file_);
  if (!items) return std::move(items).error();
  auto found = items->find(key(name));
  if (found == items->end()) return std::optional<std::string>();
  return std::optional<std::string>(found->get<std::string>());
}

model::Status FileKeychain::write(const platform::keychain::ItemName& name, std::string_view secret) {
  std::lock_guard lock(mutex_);
  auto items = load(file_);
  if (!items) return std::move(items).error();
  (*items)[key(name)] = std::string(secret);
  return save(file_, *items);
}

model::Result<bool> FileKeychain::remove(const platform::keychain::ItemName& name) {
  std::lock_guard lock(mutex_);
  auto items = load(file_);
  if (!items) return std::move(items).error();
  if (items->erase(key(name)) == 0) return false;
  if (auto saved = save(file_, *items); !saved) return std::move(saved).error();
  return true;
}

}  // namespace testbed
