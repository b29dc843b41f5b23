#include "watched/pdf_name.h"

#include "model/json_writer.h"

namespace watched {

NameParts split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string> pdf_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !model::is_utf8(name)) return std::nullopt;
  const std::string extension = split_name(name).extension;
  if (extension.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = extension[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "pdf"[i]) return std::nullopt;
  }
  if (name.starts_with('.') || name.starts_with("~$")) return std::nullopt;
  return name;
}

}  // namespace watched
