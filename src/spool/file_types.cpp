#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/json_writer.h"
#include "spool/names.h"
#include "spool/spool.h"

namespace spool {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> content_types{{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"webp", "image/webp"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
}};

// The text after the name's last dot; a name whose only dot leads it (a
// hidden file) has no extension, while "archive." has an empty one.
std::optional<std::string> extension(const std::filesystem::path& path) {
  auto name = detail::last_component(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

// The content type of a known extension, compared without ASCII case.
std::optional<std::string_view> known_type(const std::filesystem::path& path) {
  auto ext = extension(path);
  if (!ext || ext->empty() || !model::is_utf8(*ext)) return std::nullopt;
  for (char& c : *ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [known, type] : content_types) {
    if (*ext == known) return type;
  }
  return std::nullopt;
}

}  // namespace

bool supported(const std::filesystem::path& path) {
  // Hidden files and the owner files that office programs leave beside an
  // open document are never the user's own work. A name that is not UTF-8
  // is judged by its extension alone.
  if (auto name = detail::last_component(path); name && model::is_utf8(*name)) {
    if (name->starts_with('.')) return false;
    if (name->size() > 1 && name->starts_with("~$")) return false;
  }
  return known_type(path).has_value();
}

std::string mime(const std::filesystem::path& path) {
  return std::string(known_type(path).value_or("application/octet-stream"));
}

}  // namespace spool
