// A first launch without a desktop: the real guard and launch hand-over,
// with a shell and a sign-in task that print what reaches them.
//
//   instance_probe FOLDER [arguments...]

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "app/app/application.h"
#include "app/app/launches.h"
#include "platform/single_instance/guard.h"

namespace {

std::mutex output;

// Prints one whole line at a time, whichever thread calls. The flush matters because output to a
// pipe is buffered in full, and a test waiting for a line would not see it.
void say(const std::string& line) {
  std::lock_guard lock(output);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class PrintingShell : public app::Shell {
 public:
  void show() override { say("show"); }
  void hide() override { say("hide"); }
  void notify(const std::string& title, const std::string&) override { say("notify " + title); }
  void emit(std::string_view event, const nlohmann::json&) override { say("emit " + std::string(event)); }
  void exit(int code) override { say("exit " + std::to_string(code)); }
  std::optional<std::string> add_tray_icon(const std::vector<app::MenuItem>&,
                                           std::function<void(const std::string&)>) override {
    // The returned text would be a failure; none reports that the tray was added.
    return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::string> arguments{argv[0]};
  // The folder in argv[1] is the probe's own, so it is left out and the rest looks like an
  // ordinary launch: program path first, then the arguments.
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  auto acquired = platform::single_instance::Guard::acquire(std::filesystem::path(argv[1]) / "data", argv[1]);
  if (!acquired.guard) {
    say("failed " + acquired.failure);
    return 1;
  }
  if (!acquired.guard->primary()) {
    // The exit code tells the test whether the first launch took the arguments.
    return acquired.guard->hand_over({arguments, "/"}, std::chrono::seconds(10)) ? 0 : 1;
  }
  // These objects are never deleted: later launches may arrive until a signal ends the process.
  auto* shell = new PrintingShell;
  auto* runtime = new app::Runtime(2, {2, 2});
  app::Hooks hooks;
  hooks.sign_in_link = [](app::Application&, const std::string& link) { say("link " + link); };
  auto* application = new app::Application(*shell, *runtime, {"/nonexistent", "/nonexistent", argv[1]}, arguments, hooks);
  app::accept_later_launches(*application, *acquired.guard.release());
  app::open_launch_links(*application);
  // Printed once later launches are accepted; the test waits for this line before it starts a
  // second process.
  say("listening");
  while (true) pause();
}
