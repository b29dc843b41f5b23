#include "platform/documents/documents.h"

#include <glib.h>

#include <cstdlib>

#include "model/paths.h"

namespace platform::documents {

std::optional<std::filesystem::path> choose(const std::optional<std::filesystem::path>& configured,
                                            const std::optional<std::filesystem::path>& home) {
  // Without a user-dirs file some desktops report the home folder itself,
  // which is no place to suggest for PDFs.
  if (configured && !configured->empty() && !(home && model::same_path(*configured, *home))) return configured;
  if (!home || home->empty()) return std::nullopt;
  return *home / "Documents";
}

std::optional<std::filesystem::path> folder() {
  std::optional<std::filesystem::path> configured;
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) configured = special;
  std::optional<std::filesystem::path> home;
  if (const char* value = std::getenv("HOME")) home = value;
  return choose(configured, home);
}

}  // namespace platform::documents
