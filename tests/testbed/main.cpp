// The testbed program; what it is and how tests start it: config.h.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app/run.h"
#include "app/app/sign_in.h"
#include "app/app/updater.h"
#include "app/network/test_seam.h"
#include "app/worker/run.h"
#include "platform/webview/automation.h"
#include "testbed/config.h"
#include "testbed/drop_hand.h"
#include "testbed/file_keychain.h"
#include "testbed/stand_in_desktop.h"

namespace {

constexpr int bad_config = 2;

[[noreturn]] void refuse(const std::string& reason) {
  std::fprintf(stderr, "corvanta-testbed: %s\n", reason.c_str());
  std::exit(bad_config);
}

// Always in place, so that nothing (the update loop included) reaches past
// the loopback interface, whatever the config lists.
void replace_outside_world(const testbed::Config& config) {
  for (const auto& entry : config.resolve) {
    if (!entry.ends_with(":127.0.0.1")) refuse("resolve entry " + entry + " leaves the loopback interface");
  }
  network::testing::Overrides overrides;
  if (config.ca_file) overrides.ca_file = *config.ca_file;
  overrides.resolve = config.resolve;
  // Never destroyed: the overrides name it for the life of the process.
  if (config.keychain) overrides.keychain = new testbed::FileKeychain(*config.keychain);
  network::testing::set_overrides(std::move(overrides));
}

}  // namespace

int main(int argc, char** argv) {
  const char* config_file = std::getenv(testbed::config_variable);
  if (config_file == nullptr || *config_file == '\0') refuse(std::string(testbed::config_variable) + " is not set");
  auto config = testbed::read_config(config_file);
  if (!config) refuse(config.error().debug());
  replace_outside_world(*config);
  if (config->drop) testbed::drop_on_signal(*config->drop);
  if (config->automation) {
    // The session's end takes the path of the desktop session's end.
    platform::webview::allow_automation(
        {.browser_name = testbed::browser_name, .major_version = 1, .session_ended = [] { kill(getpid(), SIGTERM); }});
  }

  // From here on as the shipped program's main.
  auto taken = updates::Installation::current(argc, argv);
  const auto installation = taken ? std::move(taken).value() : updates::Installation{};
  auto updater = std::make_shared<app::Updater>(installation);

  app::Hooks hooks;
  hooks.background_tasks.push_back(worker::run);
  hooks.background_tasks.push_back([updater](app::Application& app) { updater->run(app); });
  hooks.sign_in_link = app::complete_sign_in;
  hooks.commands = testbed::commands(updater, installation, std::move(*config));
  hooks.at_exit = [updater](app::Application& app) { updater->install_at_exit(app); };
  app::run(argc, argv, std::move(hooks));
}
