#include "app/app/folders.h"

#include <unistd.h>

#include <string>

#include "config/identity.h"
#include "platform/folders/folders.h"

namespace app {

std::optional<Folders> user_folders() {
  const auto data_home = platform::folders::data_home();
  if (!data_home) return std::nullopt;
  Folders folders;
  folders.data = *data_home / config::identifier;
  folders.logs = folders.data / "logs";
  // Without a private runtime folder, one of our own under the temporary folder.
  const auto runtime = platform::folders::runtime_home();
  folders.instance = runtime ? *runtime / config::identifier
                             : std::filesystem::temp_directory_path() /
                                   (std::string(config::identifier) + "-" + std::to_string(geteuid()));
  return folders;
}

}  // namespace app
