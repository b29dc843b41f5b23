#pragma once

#include <asio/thread_pool.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/handler.h"
#include "app/commands/host.h"
#include "fake_desktop.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace commands_test {

// The application as the commands see it, over a real store in a fresh
// temporary folder, a recording desktop and four small thread pools standing
// for the runtime's workers, its pool for blocking work, its lane for
// network work and its lane for dialogs.
class FakeHost : public commands::Host {
 public:
  FakeHost();
  ~FakeHost() override;

  commands::Desktop& desktop() override { return desktop_; }
  const store::Store& store() override { return store_; }
  model::Result<model::Account> account() override;
  void clear_account() override;
  std::unique_lock<std::mutex> sign_in_turn() override { return std::unique_lock(sign_in_turn_); }
  bool take_dropped(const std::vector<std::filesystem::path>& paths) override;
  model::Status begin_sign_in(std::string_view typed) override;
  std::string version() override { return "0.1.11"; }
  std::optional<std::string> waiting_update() override;
  model::Result<std::optional<std::string>> fetch_update() override;
  model::Result<bool> install_update() override;
  void log_failure(const std::string& label, const model::Error& error) override;
  void spawn(std::function<void()> task) override;
  bool spawn_blocking(std::function<void()> job) override;
  bool spawn_network(std::function<void()> job, std::function<void()> late) override;
  bool spawn_dialog(std::function<void()> job) override;

  // From now on the pool and the lanes have no thread to run a job: each is
  // refused.
  void run_out_of_threads() { out_of_threads_ = true; }
  // From now on no network job finds its turn in time: each is answered
  // late instead.
  void keep_network_busy() { network_busy_ = true; }

  void sign_in(model::Account account);
  std::optional<model::Account> signed_in();
  void drop(std::vector<std::filesystem::path> paths);
  std::vector<std::filesystem::path> dropped();

  // Runs a command as the shell would and waits for its one reply.
  commands::Reply call(std::string_view name, const nlohmann::json& args = nlohmann::json::object());

  // Whether the calling thread belongs to the workers or the blocking pool.
  bool on_worker() const;
  bool on_blocking_pool() const;
  bool on_network_lane() const;
  // Whether that thread belongs to the lane for dialogs.
  bool dialog_thread(std::thread::id thread) const;

  FakeDesktop desktop_;
  test_support::TempDir temp;
  store::Store store_;
  // Scripted updater: the waiting version, what a fetch and an install give.
  // `waiting_update` counts its calls (one per Snapshot) before it takes the
  // mutex.
  std::mutex update_mutex;
  std::atomic<int> updates_asked{0};
  std::optional<std::string> waiting;
  std::function<model::Result<std::optional<std::string>>()> fetch;
  std::function<model::Result<bool>()> install;
  std::vector<std::string> sign_ins;
  // What was logged: the label and the error's text.
  std::vector<std::pair<std::string, std::string>> logged();

 private:
  std::mutex mutex_;
  std::mutex sign_in_turn_;
  std::optional<model::Account> account_;
  std::vector<std::filesystem::path> dropped_;
  std::vector<std::pair<std::string, std::string>> logged_;
  mutable std::mutex threads_mutex_;
  std::set<std::thread::id> worker_threads_;
  std::set<std::thread::id> blocking_threads_;
  std::set<std::thread::id> network_threads_;
  std::set<std::thread::id> dialog_threads_;
  std::atomic<bool> out_of_threads_ = false;
  std::atomic<bool> network_busy_ = false;
  asio::thread_pool workers_{2};
  asio::thread_pool blocking_{2};
  asio::thread_pool network_{2};
  asio::thread_pool dialogs_{2};
};

// A signed-in account of the fake workspace's kind.
model::Account account(std::string origin = "https://acme.example", std::string user = "user-1");

}  // namespace commands_test
