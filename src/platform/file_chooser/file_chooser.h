#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/result.h"

namespace platform::file_chooser {

struct FilesRequest {
  // Where the chooser opens; none leaves it to the chooser.
  std::optional<std::filesystem::path> start_folder;
  std::string filter_name;
  // Extensions without the dot; matched without regard to letter case.
  std::vector<std::string> extensions;
};

// One chosen item: its local path, or its address when it has none.
using Chosen = std::variant<std::filesystem::path, std::string>;

// Shows the desktop's native file chooser for several files and waits for
// the user; cancelling gives an empty list. The dialog is made, shown and
// read on the main thread while the caller waits, so the caller must be
// another thread (the lane for dialogs) and the main loop must run.
model::Result<std::vector<Chosen>> choose_files(const FilesRequest& request);

// The glob that matches files ending in "." and `extension` in any letter
// case: "pdf" gives "*.[pP][dD][fF]".
std::string any_case_glob(std::string_view extension);

}  // namespace platform::file_chooser
