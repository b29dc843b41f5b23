#pragma once

#include <filesystem>

namespace model {

// Compares local paths component by component: a doubled or trailing
// separator makes no difference, letter case does.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace model
