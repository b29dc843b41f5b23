/*
 * Carries out the page's commands over a desktop whose choosers and openers work through two
 * optional files. The handler made by commands builds its desktop and command host at the first
 * command and passes that and later ones to commands::invoke. A chooser takes its answer from one
 * file and removes it, while opened addresses and files are appended to the other.
 */
#include "testbed/stand_in_desktop.h"

#include <fstream>
#include <mutex>

#include "app/app/command_host.h"
#include "app/commands/handler.h"

namespace testbed {
namespace {

// The paths the test left for the next ask, taken away; none when it left
// nothing (the user cancelled).
std::vector<std::filesystem::path> take_answers(const std::optional<std::filesystem::path>& file) {
  std::vector<std::filesystem::path> paths;
  if (!file) return paths;
  std::ifstream in(*file);
  if (!in) return paths;
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped, so a file with nothing else in it reads as a cancelled choice.
    if (!line.empty()) paths.emplace_back(line);
  }
  std::error_code ignored;
  // Removing the file makes an answer good for one ask; the next finds nothing and counts as
  // cancelled.
  std::filesystem::remove(*file, ignored);
  return paths;
}

}  // namespace

StandInDesktop::StandInDesktop(app::Application& app, updates::Installation installation, const Config& config)
    : real_(app, std::move(installation)), chooser_(config.chooser), opened_(config.opened) {}

model::Status StandInDesktop::open_address(const std::string& address) { return record_opened(address); }

model::Status StandInDesktop::record_opened(const std::string& line) {
  // Static, so that all desktops in the process share it and their lines do not mix in the file.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (!opened_) return model::Error::io("the testbed has no \"opened\" file");
  std::ofstream out(*opened_, std::ios::app);
  out << line << '\n';
  if (!out.flush()) return model::Error::io("cannot write " + opened_->string());
  return {};
}

model::Result<std::vector<commands::PickedFile>> StandInDesktop::choose_files(const commands::FilePick&) {
  std::vector<commands::PickedFile> picked;
  for (auto& path : take_answers(chooser_)) picked.emplace_back(std::move(path));
  return picked;
}

model::Result<std::optional<commands::PickedFile>> StandInDesktop::choose_folder() {
  // The whole list is used up by one ask: the first path is the answer and further ones are
  // dropped.
  auto paths = take_answers(chooser_);
  if (paths.empty()) return std::optional<commands::PickedFile>();
  return std::optional(commands::PickedFile(std::move(paths.front())));
}

app::CommandHandler commands(std::shared_ptr<app::Updater> updater, updates::Installation installation, Config config) {
  struct Wiring {
    // A once_flag can be neither copied nor moved, so the state sits behind a shared pointer that
    // copies of the handler share. The host is made over the desktop and declared after it, and so
    // is destroyed first.
    std::once_flag made;
    std::unique_ptr<StandInDesktop> desktop;
    std::unique_ptr<app::CommandHost> host;
  };
  auto wiring = std::make_shared<Wiring>();
  return [wiring, updater = std::move(updater), installation = std::move(installation), config = std::move(config)](
             app::Application& app, const std::string& name, const nlohmann::json& args, app::Responder respond) {
    // The application is first at hand when a command arrives, so the desktop is built here;
    // call_once keeps commands on several threads from building two.
    std::call_once(wiring->made, [&] {
      wiring->desktop = std::make_unique<StandInDesktop>(app, installation, config);
      wiring->host = std::make_unique<app::CommandHost>(app, *wiring->desktop, *updater);
    });
    return commands::invoke(*wiring->host, name, args, [respond = std::move(respond)](commands::Reply reply) {
      respond(app::shell_reply(std::move(reply)));
    });
  };
}

}  // namespace testbed
