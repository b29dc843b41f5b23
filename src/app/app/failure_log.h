#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/error.h"

namespace app::failure_log {

inline constexpr const char* file_name = "corvanta.log";
// A log larger than this is deleted before the next line is written.
inline constexpr std::uintmax_t size_limit = 1'000'000;

// One failure as one line, ended by a line feed: seconds, version, label,
// ": ", the error's text, then " | " and each cause. Control characters
// (line breaks among them) in any part become blanks, so a line is always
// one failure.
std::string line(std::int64_t unix_seconds, std::string_view version, std::string_view label,
                 const model::Error& error);

// Appends `text` to the log in `directory`, creating the folder and the file
// as needed and deleting a log over the size limit first. Failures are
// swallowed.
void append(const std::filesystem::path& directory, std::string_view text);

// Appends the line of a failure that happened just now, under this
// program's version.
void record(const std::filesystem::path& directory, std::string_view label, const model::Error& error);

}  // namespace app::failure_log
