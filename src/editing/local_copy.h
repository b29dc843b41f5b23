#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the local copy of an edited workspace file lives and what it is called.
namespace editing {

inline constexpr std::size_t local_name_limit = 80;       // characters
inline constexpr std::size_t local_name_byte_limit = 255;  // Linux's limit for one name
inline constexpr std::size_t folder_part_length = 12;

// The name of the local copy made from the workspace file's name, keeping its
// extension; none when such a file cannot be edited here.
std::optional<std::string> local_name(std::string_view workspace_name);

// The first twelve ASCII letters and digits of `text`.
std::string folder_part(std::string_view text);

// "editing" in the store's folder: every session folder lies below it.
std::filesystem::path editing_root(const std::filesystem::path& store_directory);

// The folder of one session's copy: editing / account part / session part.
std::filesystem::path session_folder(const std::filesystem::path& store_directory, std::string_view account,
                                     std::string_view session_id);

// Whether a stored copy path has the shape the program makes: a name inside a
// folder exactly two levels below "editing" once both are resolved, so that
// today's spelling of the data folder and the one stored agree, with no "."
// or ".." written in it. Nothing at any other path is ever read, moved or
// deleted.
bool trusted_copy(const std::filesystem::path& store_directory, const std::filesystem::path& local_path);

}  // namespace editing
