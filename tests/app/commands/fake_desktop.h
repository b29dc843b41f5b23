/*
 * Stands in for the desktop by writing down each request and giving the answer a test has set.
 * Commands may call it from several threads, so one mutex guards all the fields and record wakes
 * waiting tests after each change. A test sets the answers first, runs a command, then uses
 * wait_for or takes the mutex to read what was recorded.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/desktop.h"

namespace commands_test {

// Records what the commands ask of the desktop, from any thread, and answers
// as the test scripted.
class FakeDesktop : public commands::Desktop {
 public:
  struct Emitted {
    std::string event;
    nlohmann::json payload;
    bool operator==(const Emitted&) const = default;
  };

  void show() override { record([this] { ++shows; }); }
  void notify(const std::string& title, const std::string& body) override {
    record([&] { notifications.push_back({title, body}); });
  }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    // The name is copied into a string because the view may not outlive the call.
    record([&] { events.push_back({std::string(event), payload}); });
  }
  model::Status open_address(const std::string& address) override {
    bool fails = false;
    record([&] {
      opened.push_back(address);
      // The flag is copied under the lock, and the call is recorded even when it is set to fail.
      fails = open_fails;
    });
    if (fails) return model::Error::io("no browser");
    return {};
  }
  model::Result<std::vector<commands::PickedFile>> choose_files(const commands::FilePick& pick) override {
    std::vector<commands::PickedFile> answer;
    record([&] {
      picks.push_back(pick);
      // Keeps the calling thread's id so a test can check which pool ran the chooser.
      chooser_threads.push_back(std::this_thread::get_id());
      // The answer is copied, not used up, so each later call gets it again until the test changes
      // it.
      answer = chooser_answer;
    });
    return answer;
  }
  model::Result<std::optional<commands::PickedFile>> choose_folder() override {
    std::optional<commands::PickedFile> answer;
    record([&] {
      ++folder_choosers;
      chooser_threads.push_back(std::this_thread::get_id());
      answer = chosen_folder;
    });
    return answer;
  }
  model::Status open_file(const std::filesystem::path& path) override {
    bool fails = false;
    record([&] {
      opened_files.push_back(path);
      fails = open_file_fails;
    });
    if (fails) return model::Error::io("no program for this type");
    return {};
  }
  model::Status reveal(const std::filesystem::path& path) override {
    record([&] { revealed.push_back(path); });
    return {};
  }
  std::optional<std::filesystem::path> documents_folder() override {
    // Locks directly instead of using record, as nothing changes that a waiting test would need to
    // see.
    std::lock_guard lock(mutex);
    return documents;
  }
  model::Status set_autostart(bool enabled) override {
    bool fails = false;
    record([&] {
      autostart.push_back(enabled);
      fails = autostart_fails;
    });
    if (fails) return model::Error::io("read-only autostart folder");
    return {};
  }
  model::Status restart() override {
    bool fails = false;
    record([&] {
      ++restarts;
      fails = restart_fails;
    });
    if (fails) return model::Error::io("exec failed");
    return {};
  }

  // Waits until `ready` holds (under the lock) or a generous guard against a
  // hung test runs out.
  template <typename Predicate>
  bool wait_for(Predicate ready) {
    std::unique_lock lock(mutex);
    // ready runs with the mutex held, so it must read the fields directly and not call
    // changed_events. The result is false if it still does not hold after 60 seconds.
    return changed.wait_for(lock, std::chrono::seconds(60), ready);
  }

  // Returns a copy of all events, whatever their name, so the caller can look through it without
  // the lock.
  std::vector<Emitted> changed_events() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  std::condition_variable changed;
  int shows = 0;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<Emitted> events;
  std::vector<std::string> opened;
  bool open_fails = false;
  std::vector<commands::FilePick> picks;
  std::vector<std::thread::id> chooser_threads;
  std::vector<commands::PickedFile> chooser_answer;
  std::optional<std::filesystem::path> documents;
  int folder_choosers = 0;
  // What the folder chooser answers; none is a cancel.
  std::optional<commands::PickedFile> chosen_folder;
  std::vector<std::filesystem::path> opened_files;
  bool open_file_fails = false;
  std::vector<std::filesystem::path> revealed;
  std::vector<bool> autostart;
  bool autostart_fails = false;
  int restarts = 0;
  bool restart_fails = false;

 private:
  template <typename Change>
  void record(Change change) {
    {
      // change runs under the lock, so it must not call a method that locks the mutex again.
      std::lock_guard lock(mutex);
      change();
    }
    // Notifies after the lock is released, so a woken test can take the mutex at once.
    changed.notify_all();
  }
};

// The events of one change that the page fetches the Snapshot again for.
inline const std::vector<FakeDesktop::Emitted> changed{{"desktop:changed", nullptr}};

}  // namespace commands_test
