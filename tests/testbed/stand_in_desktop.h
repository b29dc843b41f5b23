#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/app/linux_desktop.h"
#include "testbed/config.h"

namespace testbed {

// The program's Linux desktop with the user's hands replaced: the file and
// folder choosers answer what the test left in the config's "chooser" file,
// and addresses meant for the browser and files meant for their apps are
// written to its "opened" file. Everything else (window, page events,
// notifications, revealing files, autostart) is the real desktop's.
class StandInDesktop final : public commands::Desktop {
 public:
  StandInDesktop(app::Application& app, updates::Installation installation, const Config& config);

  void show() override { real_.show(); }
  void notify(const std::string& title, const std::string& body) override { real_.notify(title, body); }
  void emit(std::string_view event, const nlohmann::json& payload) override { real_.emit(event, payload); }
  model::Status open_address(const std::string& address) override;
  model::Result<std::vector<commands::PickedFile>> choose_files(const commands::FilePick& pick) override;
  model::Result<std::optional<commands::PickedFile>> choose_folder() override;
  model::Status open_file(const std::filesystem::path& path) override { return record_opened(path.string()); }
  model::Status reveal(const std::filesystem::path& path) override { return real_.reveal(path); }
  std::optional<std::filesystem::path> documents_folder() override { return real_.documents_folder(); }
  model::Status set_autostart(bool enabled) override { return real_.set_autostart(enabled); }
  model::Status restart() override { return real_.restart(); }

 private:
  // Appends `line` to the "opened" file.
  model::Status record_opened(const std::string& line);

  app::LinuxDesktop real_;
  const std::optional<std::filesystem::path> chooser_;
  const std::optional<std::filesystem::path> opened_;
};

// The page's commands as `app::desktop_commands` makes them, over the
// stand-in desktop.
app::CommandHandler commands(std::shared_ptr<app::Updater> updater, updates::Installation installation, Config config);

}  // namespace testbed
