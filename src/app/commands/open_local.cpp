/*
 * Asks the desktop to open a path and turns its refusal into one fixed message.
 */
#include "app/commands/open_local.h"

#include "app/commands/host.h"

namespace commands {

model::Status open_local(Host& host, const std::filesystem::path& path) {
  if (!host.desktop().open_file(path)) return model::Error::invalid("No app on this computer opens this file type");
  return {};
}

}  // namespace commands
