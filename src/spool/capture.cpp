/*
 * Copies a user's files into the account's spool folder and makes a queue item for each, refusing
 * a source that changes meanwhile. A single capture measures the source, copies it to a partial
 * file, compares the source with the first measure again, and only then renames the copy to the
 * item's id. The batch form captures the paths in order and stores the items with one insert,
 * deleting the finished copies when a capture or the insert fails.
 */
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/uuid.h"
#include "spool/copy.h"
#include "spool/files.h"
#include "model/json_writer.h"
#include "spool/names.h"
#include "spool/spool.h"

namespace spool {
namespace {

using model::Error;

const char* const changed_text = "This file changed while it was being added";

// Device and inode are compared together because inode numbers repeat across file systems.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A rewrite that keeps the length, say 1000 bytes before and after, can still show in the
// modification time, compared to the nanosecond.
bool same_content_marks(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The account's folder under the spool, made on demand; owner-only, as the
// copies are the user's documents.
model::Status make_account_folder(const std::filesystem::path& folder) {
  std::error_code failed;
  std::filesystem::create_directories(folder.parent_path(), failed);
  if (failed) return detail::io_error("create", folder.parent_path(), failed.value());
  // EEXIST counts as success, so later captures can share the folder; the mode applies only when
  // the folder is created here.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return detail::io_error("create", folder, errno);
  return {};
}

// Makes the rename of a finished copy survive a power loss as well as its
// data does. Best effort: some file systems cannot sync a folder.
void sync_folder(const std::filesystem::path& folder) {
  detail::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

void discard(const std::filesystem::path& file) { ::unlink(file.c_str()); }

}  // namespace

model::Result<model::QueueItem> capture(const store::Store& store, const std::string& account,
                                        const std::filesystem::path& path) {
  if (!supported(path)) return Error::invalid("Choose a PDF, image or Office file");

  struct stat measured {};
  // lstat does not follow a link at the end of the path, so a symbolic link fails the regular-file
  // test below, as a folder does.
  if (::lstat(path.c_str(), &measured) != 0) return detail::io_error("inspect", path, errno);
  if (!S_ISREG(measured.st_mode)) return Error::invalid("Choose individual local files");
  if (measured.st_size < 1 || static_cast<std::uint64_t>(measured.st_size) > model::max_file_size) {
    return Error::invalid("Files must be between 1 byte and 5 GB");
  }

  std::error_code failed;
  const auto canonical = std::filesystem::canonical(path, failed);
  if (failed) return detail::io_error("resolve", path, failed.value());

  model::QueueItem item;
  item.id = model::new_uuid();
  const auto folder = store.spool_directory() / account;
  if (auto made = make_account_folder(folder); !made) return std::move(made).error();

  // What is copied must be the file that was measured: one opened after it
  // was swapped for another would pass every later check.
  auto source = detail::open_source(canonical);
  if (!source) return std::move(source).error();
  struct stat opened {};
  if (::fstat(source->get(), &opened) != 0) return detail::io_error("inspect", canonical, errno);
  if (!same_file(opened, measured)) return Error::invalid(changed_text);

  // The suffix marks an unfinished copy; remove_abandoned recognises the name with or without it
  // when a copy is left without a row.
  const auto partial = folder / (item.id + ".partial");
  auto target = detail::create_target(partial);
  if (!target) return std::move(target).error();
  auto copied = detail::copy_and_hash(*source, canonical, *target, partial);
  // Closed before either result is looked at, since a delayed write error may surface only here;
  // errno is kept because discard can overwrite it.
  const int close_error = target->close() ? 0 : errno;
  if (!copied) {
    discard(partial);
    return std::move(copied).error();
  }
  if (close_error != 0) {
    discard(partial);
    return detail::io_error("close", partial, close_error);
  }

  // Both the open file and whatever the path names now must still match the
  // first measure, and every measured byte must have been copied.
  struct stat after_read {};
  struct stat at_path {};
  if (::fstat(source->get(), &after_read) != 0 || ::stat(canonical.c_str(), &at_path) != 0) {
    const int reason = errno;
    discard(partial);
    return detail::io_error("inspect", canonical, reason);
  }
  // For instance, a source measured at 1000 bytes that grows to 1200 during the copy fails on its
  // size.
  if (!same_content_marks(after_read, measured) || !same_file(at_path, measured) ||
      !same_content_marks(at_path, measured) || copied->bytes != static_cast<std::uint64_t>(measured.st_size)) {
    if (::unlink(partial.c_str()) != 0) return detail::io_error("remove", partial, errno);
    return Error::invalid(changed_text);
  }

  const auto finished = folder / item.id;
  // Both names lie in one folder, so the rename is atomic and the bare id never names a
  // half-written copy.
  if (::rename(partial.c_str(), finished.c_str()) != 0) {
    const int reason = errno;
    discard(partial);
    return detail::io_error("rename", partial, reason);
  }
  sync_folder(folder);

  auto name = detail::last_component(canonical);
  if (!name || !model::is_utf8(*name)) {
    discard(finished);
    return Error::invalid("This file name is unsupported");
  }

  item.account = account;
  item.source = canonical;
  item.spool = finished;
  item.file_name = std::move(*name);
  item.file_size = static_cast<std::uint64_t>(measured.st_size);
  item.content_type = mime(item.file_name);
  item.checksum = std::move(copied->checksum);
  item.part_checksums = std::move(copied->part_checksums);
  item.state = model::QueueState::Queued;
  return item;
}

model::Status capture_batch(const store::Store& store, const std::string& account,
                            std::span<const std::filesystem::path> paths, const model::Destination& destination) {
  std::vector<model::QueueItem> items;
  items.reserve(paths.size());
  // Holds items by reference, so it covers every copy captured up to the call; a capture that
  // fails adds no item.
  const auto discard_copies = [&items] {
    for (const auto& item : items) discard(item.spool);
  };
  for (const auto& path : paths) {
    auto item = capture(store, account, path);
    if (!item) {
      discard_copies();
      return std::move(item).error();
    }
    item->destination = destination;
    items.push_back(std::move(*item));
  }
  if (auto stored = store.insert_batch(items); !stored) {
    discard_copies();
    return stored;
  }
  return {};
}

}  // namespace spool
