#include "app/commands/open_local.h"

#include "app/app/application.h"

namespace commands {

model::Status open_local(app::Application& app, const std::filesystem::path& path) {
  if (!app.shell().open_file(path)) return model::Error::invalid("No app on this computer opens this file type");
  return {};
}

}  // namespace commands
