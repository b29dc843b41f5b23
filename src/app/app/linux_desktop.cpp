/*
 * Carries out what the page's commands ask of the desktop. `desktop_commands` returns a handler
 * that builds a `LinuxDesktop` and a `CommandHost` on its first call and passes this and later
 * commands to `commands::invoke`. The desktop methods forward to the application's services, its
 * shell or the platform modules, and hand failures back as results.
 */
#include "app/app/linux_desktop.h"

#include <memory>
#include <mutex>

#include "app/app/command_host.h"
#include "app/app/instance.h"
#include "app/app/services.h"
#include "app/app/updater.h"
#include "app/commands/handler.h"
#include "platform/autostart/autostart.h"
#include "platform/documents/documents.h"
#include "platform/file_chooser/file_chooser.h"
#include "platform/folder_chooser/folder_chooser.h"
#include "platform/opener/local_file.h"
#include "platform/opener/opener.h"
#include "platform/reveal/reveal.h"

namespace app {

LinuxDesktop::LinuxDesktop(Application& app, updates::Installation installation)
    : app_(app), installation_(std::move(installation)) {}

// The namespace is spelled out because a plain `show` would find this member; the same holds for
// `notify`.
void LinuxDesktop::show() { app::show(app_); }

void LinuxDesktop::notify(const std::string& title, const std::string& body) { app::notify(app_, title, body); }

void LinuxDesktop::emit(std::string_view event, const nlohmann::json& payload) { app_.shell().emit(event, payload); }

model::Status LinuxDesktop::open_address(const std::string& address) {
  return platform::opener::desktop().open(address);
}

model::Result<std::vector<commands::PickedFile>> LinuxDesktop::choose_files(const commands::FilePick& pick) {
  auto chosen = platform::file_chooser::choose_files({pick.start_folder, pick.filter_name, pick.extensions});
  if (!chosen) return std::move(chosen).error();
  return std::vector<commands::PickedFile>(chosen->begin(), chosen->end());
}

model::Result<std::optional<commands::PickedFile>> LinuxDesktop::choose_folder() {
  return platform::folder_chooser::choose();
}

model::Status LinuxDesktop::open_file(const std::filesystem::path& path) { return platform::opener::open_file(path); }

// The answer comes on the main loop, which this never waits for.
model::Status LinuxDesktop::reveal(const std::filesystem::path& path) { return platform::reveal::show_item(path); }

std::optional<std::filesystem::path> LinuxDesktop::documents_folder() { return platform::documents::folder(); }

// The program path is checked only after the disabling branch, so the entry can be removed even
// when the path is unknown.
model::Status LinuxDesktop::set_autostart(bool enabled) {
  const auto entry = platform::autostart::entry_path();
  if (!entry) return model::Error::invalid("There is no home folder for the start at login entry");
  if (!enabled) return platform::autostart::disable(*entry);
  if (installation_.program.empty()) return model::Error::invalid("The program path is not known");
  return platform::autostart::enable(*entry, launch_path(installation_.program));
}

model::Status LinuxDesktop::restart() { return updates::restart(installation_); }

CommandHandler desktop_commands(std::shared_ptr<Updater> updater, updates::Installation installation) {
  // `host` refers to `*desktop`, so it is declared second and therefore destroyed first.
  struct Wiring {
    std::once_flag made;
    std::unique_ptr<LinuxDesktop> desktop;
    std::unique_ptr<CommandHost> host;
  };
  // Shared because `std::function` needs a copyable callable and a `once_flag` cannot be copied;
  // copies of the handler thus use one desktop and one host.
  auto wiring = std::make_shared<Wiring>();
  return [wiring, updater = std::move(updater), installation = std::move(installation)](
             Application& app, const std::string& name, const nlohmann::json& args, Responder respond) {
    // Calls arriving together wait here until the first has built both. The host keeps the `app`
    // of that first call, so the handler serves a single application.
    std::call_once(wiring->made, [&] {
      wiring->desktop = std::make_unique<LinuxDesktop>(app, installation);
      wiring->host = std::make_unique<CommandHost>(app, *wiring->desktop, *updater);
    });
    // False means an unknown name, which the caller has to answer itself.
    return commands::invoke(*wiring->host, name, args,
                            [respond = std::move(respond)](commands::Reply reply) { respond(shell_reply(std::move(reply))); });
  };
}

}  // namespace app
