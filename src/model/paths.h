#pragma once

#include <filesystem>

namespace model {

// Compares local paths component by component: a doubled or trailing
// separator, or a "." inside the path, makes no difference; letter case
// does. A leading "/" or "." is a component of its own.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace model
