// "Add files" while the workspace is slow: more client searches than there
// are processors wait on a workspace that answers each after 10 seconds (the
// To file list starts one per waiting PDF), and then the page asks for the
// file chooser and for a folder list that is not slow itself. Measures, on
// the program's own runtime, how long each waits: from the call until the
// chooser is asked, and until the folder list answers.
//
// Usage: bench_commands_busy [slow searches (processors + 4)] [seconds each (10)]
// Goal: the chooser asked, and the folder list answered, within about 100 ms.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app/runtime.h"
#include "app/commands/handler.h"
#include "app/commands/host.h"
#include "model/account.h"
#include "store/store.h"
#include "support/fake_workspace.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A desktop whose file chooser notes when it is asked and answers a cancel.
class TimedDesktop final : public commands::Desktop {
 public:
  void show() override {}
  void notify(const std::string&, const std::string&) override {}
  void emit(std::string_view, const nlohmann::json&) override {}
  model::Status open_address(const std::string&) override { return {}; }
  model::Result<std::vector<commands::PickedFile>> choose_files(const commands::FilePick&) override {
    asked.set_value(Clock::now());
    return std::vector<commands::PickedFile>{};
  }
  model::Result<std::optional<commands::PickedFile>> choose_folder() override {
    return std::optional<commands::PickedFile>();
  }
  model::Status open_file(const fs::path&) override { return {}; }
  model::Status reveal(const fs::path&) override { return {}; }
  std::optional<fs::path> documents_folder() override { return std::nullopt; }
  model::Status set_autostart(bool) override { return {}; }
  model::Status restart() override { return {}; }

  std::promise<Clock::time_point> asked;
};

// The commands' host as the program builds it: every task, job and dialog on
// the program's own runtime.
class RuntimeHost final : public commands::Host {
 public:
  RuntimeHost(app::Runtime& runtime, store::Store store, model::Account account)
      : runtime_(runtime), store_(std::move(store)), account_(std::move(account)) {}
  commands::Desktop& desktop() override { return desktop_; }
  const store::Store& store() override { return store_; }
  model::Result<model::Account> account() override { return account_; }
  void clear_account() override {}
  std::unique_lock<std::mutex> sign_in_turn() override { return std::unique_lock(turn_); }
  bool take_dropped(const std::vector<fs::path>&) override { return false; }
  model::Status begin_sign_in(std::string_view) override { return {}; }
  std::string version() override { return "0.1.11"; }
  std::optional<std::string> waiting_update() override { return std::nullopt; }
  model::Result<std::optional<std::string>> fetch_update() override { return std::optional<std::string>(); }
  model::Result<bool> install_update() override { return false; }
  void log_failure(const std::string&, const model::Error&) override {}
  void spawn(std::function<void()> task) override { runtime_.spawn(std::move(task)); }
  bool spawn_blocking(std::function<void()> job) override { return runtime_.spawn_blocking(std::move(job)); }
  bool spawn_network(std::function<void()> job, std::function<void()> late) override {
    return runtime_.spawn_network(std::move(job), std::move(late));
  }
  bool spawn_dialog(std::function<void()> job) override { return runtime_.spawn_dialog(std::move(job)); }

  TimedDesktop desktop_;

 private:
  app::Runtime& runtime_;
  store::Store store_;
  model::Account account_;
  std::mutex turn_;
};

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

}  // namespace

int main(int argc, char** argv) {
  const unsigned processors = std::thread::hardware_concurrency();
  const unsigned slow = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : processors + 4;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

  test_support::FakeWorkspace fake;
  const std::string client = "0f8fad5b-d9cb-469f-a165-70867728950e";
  fake.on("GET", "/api/v1/clients/browse",
          test_support::Reply{.body = R"({"data":[],"next_page":null})", .delay = std::chrono::seconds(seconds)});
  fake.on("GET", "/api/v1/clients/" + client + "/folders", test_support::Reply{.body = R"({"data":[]})"});
  const model::Account account{fake.origin(), "user-1", "tenant-1", "Ada", "Acme"};
  if (!fake.keychain().write({"com.corvanta.desktop", account.id()}, "token").ok()) return 1;

  test_support::TempDir folder;
  auto store = store::Store::open(folder.path() / "data");
  if (!store) return 1;
  app::Runtime runtime;
  RuntimeHost host(runtime, std::move(store).value(), account);

  std::mutex mutex;
  std::condition_variable answered;
  unsigned searches = 0;
  for (unsigned n = 0; n < slow; ++n) {
    commands::invoke(host, "browse_clients", {{"query", "a"}, {"page", 1}}, [&](commands::Reply) {
      std::lock_guard lock(mutex);
      ++searches;
      answered.notify_all();
    });
  }
  // Until every search has reached the workspace, or cannot yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const nlohmann::json destination{{"client_uuid", client}, {"client_name", "Acme Ltd"}, {"folder_uuid", nullptr},
                                   {"folder_name", ""}, {"destination", "root"}};
  auto asked = host.desktop_.asked.get_future();
  std::promise<Clock::time_point> added;
  const auto add_files = Clock::now();
  commands::invoke(host, "choose_files", {{"destination", destination}},
                   [&](commands::Reply) { added.set_value(Clock::now()); });
  std::promise<Clock::time_point> listed;
  const auto list_folders = Clock::now();
  commands::invoke(host, "browse_folders", {{"client", client}, {"folder", nullptr}, {"page", 1}},
                   [&](commands::Reply) { listed.set_value(Clock::now()); });

  const double chooser = milliseconds(asked.get() - add_files);
  const double folders = milliseconds(listed.get_future().get() - list_folders);
  added.get_future().wait();
  {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return searches == slow; });
  }
  std::printf("%u processors, %u searches of %d s each waiting\n", processors, slow, seconds);
  std::printf("Add files: chooser asked after %.1f ms\n", chooser);
  std::printf("folder list: answered after %.1f ms\n", folders);
  runtime.stop();
  return 0;
}
