#pragma once

#include "app/app/application.h"
#include "app/app/updater.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"
#include "platform/opener/opener.h"

namespace app {

// The commands' view of this application: its state, runtime and updater,
// and `desktop` for the window and the system services. The state must exist
// before the first call.
class CommandHost final : public commands::Host {
 public:
  CommandHost(Application& app, commands::Desktop& desktop, Updater& updater);

  commands::Desktop& desktop() override { return desktop_; }
  const store::Store& store() override;
  model::Result<model::Account> account() override;
  void clear_account() override;
  std::unique_lock<std::mutex> sign_in_turn() override;
  bool take_dropped(const std::vector<std::filesystem::path>& paths) override;
  model::Status begin_sign_in(std::string_view typed) override;
  std::string version() override;
  std::optional<std::string> waiting_update() override;
  model::Result<std::optional<std::string>> fetch_update() override;
  model::Result<bool> install_update() override;
  void log_failure(const std::string& label, const model::Error& error) override;
  void spawn(std::function<void()> task) override;
  bool spawn_blocking(std::function<void()> job) override;
  bool spawn_network(std::function<void()> job, std::function<void()> late) override;
  bool spawn_dialog(std::function<void()> job) override;

 private:
  // The sign-in page opens through the same desktop as every other address.
  class DesktopOpener final : public platform::opener::Opener {
   public:
    explicit DesktopOpener(commands::Desktop& desktop) : desktop_(desktop) {}
    model::Status open(const std::string& uri) override { return desktop_.open_address(uri); }

   private:
    commands::Desktop& desktop_;
  };

  Application& app_;
  commands::Desktop& desktop_;
  Updater& updater_;
  DesktopOpener opener_;
};

// Turns a command's reply into the shell's.
Reply shell_reply(commands::Reply reply);

}  // namespace app
