#pragma once

#include <filesystem>

namespace editing::detail {

// Once an edit's row and copy are gone: removes what the program made beside
// the copy (the download's partial file) and what an editor keeps next to a
// file it opened (its lock and its backup), then the folder when that leaves
// it empty. Anything else stays where it is, and is
// reported (`on_report`). Nothing outside the editing folder is touched.
void remove_leftovers(const std::filesystem::path& store_directory, const std::filesystem::path& copy);

}  // namespace editing::detail
