#pragma once

#include <filesystem>
#include <optional>

#include "model/result.h"

namespace editing {

// A session's copy moved out of the way by a rename while its row is
// deleted, so that the row never goes while the copy is still in place, and
// the copy comes back when it cannot go. Only the copy moves: anything else
// in its folder is the user's.
struct SetAside {
  std::filesystem::path copy;
  // The copy under its own name in `folder_for(copy)`.
  std::filesystem::path aside;

  // Moves the copy at `copy` aside, after bringing back one that an end cut
  // short left aside. None when there is nothing to set aside: no file
  // there, a folder of that name, or a path the program would not make
  // (nothing there is ever touched). Fails when a copy left aside cannot be
  // brought back, and when the set-aside place is not a real folder (a link
  // by that name leads elsewhere): nothing moves through it.
  static model::Result<std::optional<SetAside>> copy_at(const std::filesystem::path& store_directory,
                                                        const std::filesystem::path& copy);
  // Brings back a copy that an end cut short (a crash, a put-back that
  // failed) left aside, as `put_back` does. Nothing when none lies there.
  static model::Status bring_back(const std::filesystem::path& store_directory, const std::filesystem::path& copy);
  // Where a copy at `copy` is set aside: a folder beside it named after its
  // own folder with ".removing", a name the program alone uses. The copy
  // keeps its name there, so it is still taken for what it is.
  static std::filesystem::path folder_for(const std::filesystem::path& copy);

  // Moves the copy back unless something was saved at its path meanwhile:
  // that save is the later work, and the next set-aside replaces the one
  // left aside. Tries every way the file system supports; when none works,
  // the copy stays aside and the error says so, also reported (once per
  // place) with where it lies.
  model::Status put_back() const;
  // Puts the copy back after `failure` stopped what set it aside: answers
  // that failure, or the put-back's own where the copy could not come back,
  // which is what the user must hear of.
  model::Error put_back_after(model::Error failure) const;
  // Deletes the set-aside copy; a failure leaves it on disk.
  void discard() const;
};

}  // namespace editing
