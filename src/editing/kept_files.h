#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace editing {

// Told of the files found beside an ended edit's copy and left where they
// are (the user's own: a "Save as" next to the copy, the copy renamed), with
// the folder that still holds them. Called on whichever thread ended the
// edit.
using KeptFiles = std::function<void(const std::filesystem::path& folder, const std::vector<std::string>& names)>;

// Installs where kept files are told of; the program does so once at start.
// Without one they are only kept.
void on_kept_files(KeptFiles report);

namespace detail {
void tell_kept_files(const std::filesystem::path& folder, const std::vector<std::string>& names);
}

}  // namespace editing
