/*
 * Splits file names and recognises PDFs by name alone, with pdf_name applying is_pdf_name to a
 * path's last component.
 */
#include "watched/pdf_name.h"

#include "model/utf8.h"

namespace watched {

NameParts split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  // A leading dot starts no extension, so ".pdf" is all stem, while "a.tar.gz" splits into "a.tar"
  // and "gz".
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_pdf_name(std::string_view name) {
  if (name.empty() || !model::is_utf8(name)) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = extension[i];
    // Folds ASCII letters only, so the result does not depend on the locale.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "pdf"[i]) return false;
  }
  return !name.starts_with('.') && !name.starts_with("~$");
}

std::optional<std::string> pdf_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (!is_pdf_name(name)) return std::nullopt;
  return name;
}

}  // namespace watched
