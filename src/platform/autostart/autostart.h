#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "model/result.h"

namespace platform::autostart {

// The start-at-login entry of the desktop's autostart folder:
// "$XDG_CONFIG_HOME/autostart/com.corvanta.desktop.desktop", with
// "~/.config" when XDG_CONFIG_HOME is unset, empty or not absolute. None
// without a home folder.
std::optional<std::filesystem::path> entry_path();

// The entry's bytes: it starts `program` with "--background". The path is
// quoted as desktop entries quote an Exec argument, and a percent sign is
// doubled so that it is not read as a field code. Fails for a path holding a
// control character, which an Exec line cannot carry.
model::Result<std::string> entry_text(const std::filesystem::path& program);

// Writes the entry for `program` at `entry` (its folder made when missing)
// through a temporary file renamed over it, so a reader sees the old entry
// or the whole new one.
model::Status enable(const std::filesystem::path& entry, const std::filesystem::path& program);

// Removes the entry; an absent one is fine.
model::Status disable(const std::filesystem::path& entry);

}  // namespace platform::autostart
