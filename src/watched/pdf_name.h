#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace watched {

// The file name of `path` when it names a PDF that watched folders consider:
// valid UTF-8, the extension "pdf" in any letter case, not hidden and not an
// Office owner file ("~$"). Looks at the name only, never at the file.
std::optional<std::string> pdf_name(const std::filesystem::path& path);
// The same rule for a bare file name.
bool is_pdf_name(std::string_view name);

// The name split at its last "." (a name whose only "." leads has no
// extension); the extension is empty when there is none.
struct NameParts {
  std::string stem;
  std::string extension;
};
NameParts split_name(const std::string& name);

}  // namespace watched
