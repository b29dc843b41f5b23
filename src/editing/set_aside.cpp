#include "editing/set_aside.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "editing/local_copy.h"
#include "editing/reports.h"
#include "model/io_error.h"
#include "model/move_without_replacing.h"

namespace editing {
namespace {

// A link by the set-aside folder's name may lead anywhere, to the user's
// documents say: only a real folder is ever moved into or out of.
bool real_folder(const std::filesystem::path& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The failure log hears of a place once: every look at the session tries
// the copy again, and the change watch looks every few seconds.
void report_once(const std::filesystem::path& aside, const model::Error& failure) {
  static std::mutex guard;
  static std::set<std::string> told;
  {
    std::lock_guard lock(guard);
    if (!told.insert(aside.string()).second) return;
  }
  detail::report(failure);
}

}  // namespace

model::Result<std::optional<SetAside>> SetAside::copy_at(const std::filesystem::path& store_directory,
                                                         const std::filesystem::path& copy) {
  if (!trusted_copy(store_directory, copy)) return std::optional<SetAside>();
  // A copy left aside by an end cut short is still the session's copy,
  // perhaps the only place of its changes: it comes back before anything
  // else is done with it, and nothing goes on while it cannot.
  if (auto back = bring_back(store_directory, copy); !back) return std::move(back).error();

  struct stat status {};
  if (::lstat(copy.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::optional<SetAside>();
  const auto folder = folder_for(copy);
  ::mkdir(folder.c_str(), 0700);
  if (::lstat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    return model::Error::io("set aside " + copy.string(), {folder.string() + " is not a folder"});
  }
  SetAside made{copy, folder / copy.filename()};
  // Where a copy was saved anew after one was set aside, the rename replaces
  // the older one.
  if (::rename(copy.c_str(), made.aside.c_str()) != 0) {
    ::rmdir(folder.c_str());
    return model::Error::invalid("Close the file in its app first, then try again");
  }
  return std::optional<SetAside>(std::move(made));
}

model::Status SetAside::bring_back(const std::filesystem::path& store_directory, const std::filesystem::path& copy) {
  // Every read of a session asks, the change watch's passes among them: one
  // look settles the usual case, where nothing lies aside.
  const auto folder = folder_for(copy);
  SetAside left{copy, folder / copy.filename()};
  struct stat status {};
  if (::lstat(left.aside.c_str(), &status) != 0) {
    // No folder by that name, or a name too long to have been made.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return {};
    return model::io_error("inspect", left.aside, errno);  // it may lie there
  }
  if (!real_folder(folder) || !trusted_copy(store_directory, copy)) return {};
  return left.put_back();
}

std::filesystem::path SetAside::folder_for(const std::filesystem::path& copy) {
  auto folder = copy.parent_path();
  return folder / (folder.filename().string() + ".removing");
}

model::Status SetAside::put_back() const {
  const auto folder = aside.parent_path();
  auto moved = real_folder(folder) ? model::move_without_replacing(aside, copy)
                                   : model::Result<bool>(model::Error::io(folder.string() + " is not a folder"));
  if (!moved) {
    model::Error failure =
        model::Error::invalid("The copy could not be put back in its folder. The failure log says where it is",
                              "it lies at " + aside.string() + ": " + moved.error().causes().front());
    report_once(aside, failure);
    return failure;
  }
  ::rmdir(folder.c_str());
  return {};
}

model::Error SetAside::put_back_after(model::Error failure) const {
  auto back = put_back();
  return back ? std::move(failure) : std::move(back).error();
}

void SetAside::discard() const {
  ::unlink(aside.c_str());
  ::rmdir(aside.parent_path().c_str());
}

}  // namespace editing
