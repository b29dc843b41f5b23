#pragma once

#include <memory>

#include "app/app/application.h"
#include "app/app/updater.h"
#include "app/commands/desktop.h"
#include "app/updates/program_file.h"

namespace app {

// The commands' desktop on Linux: the shell's window, page and
// notifications; GIO's default browser; GTK's native file chooser; an XDG
// autostart entry; the program run again in place of this process.
class LinuxDesktop final : public commands::Desktop {
 public:
  // `installation` is the program as recorded at start: the autostart entry
  // and the restart name its path, which stays right after a self-update
  // replaced the file.
  LinuxDesktop(Application& app, updates::Installation installation);

  void show() override;
  void notify(const std::string& title, const std::string& body) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;
  model::Status open_address(const std::string& address) override;
  model::Result<std::vector<commands::PickedFile>> choose_files(const commands::FilePick& pick) override;
  model::Result<std::optional<commands::PickedFile>> choose_folder() override;
  model::Status open_file(const std::filesystem::path& path) override;
  model::Status reveal(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> documents_folder() override;
  model::Status set_autostart(bool enabled) override;
  model::Status restart() override;

 private:
  Application& app_;
  const updates::Installation installation_;
};

// The page's commands for `Hooks::commands`: the handler over this
// application, its updater and the Linux desktop, made on the first call.
CommandHandler desktop_commands(std::shared_ptr<Updater> updater, updates::Installation installation);

}  // namespace app
