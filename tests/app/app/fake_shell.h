#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app/shell.h"

namespace app_test {

// Records what the program asks of its desktop, from any thread.
class FakeShell : public app::Shell {
 public:
  struct Emitted {
    std::string event;
    nlohmann::json payload;
    bool operator==(const Emitted&) const = default;
  };
  struct Notified {
    std::string title;
    std::string body;
    bool operator==(const Notified&) const = default;
  };

  void show() override { record([this] { ++shows; }); }
  void hide() override { record([this] { ++hides; }); }
  void notify(const std::string& title, const std::string& body) override {
    record([&] { notifications.push_back({title, body}); });
  }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    record([&] { events.push_back({std::string(event), payload}); });
  }
  void exit(int code) override { record([&] { exit_codes.push_back(code); }); }
  model::Status open_file(const std::filesystem::path& path) override {
    bool refused = false;
    record([&] {
      opened_files.push_back(path);
      refused = refuse_open;
    });
    if (refused) return model::Error::io("no program for this type");
    return {};
  }
  model::Status reveal(const std::filesystem::path& path) override {
    record([&] { revealed.push_back(path); });
    return {};
  }
  std::optional<platform::folder_chooser::Chosen> choose_folder() override {
    std::optional<platform::folder_chooser::Chosen> answer;
    record([&] {
      ++folder_choosers;
      answer = chosen_folder;
    });
    return answer;
  }
  std::optional<std::filesystem::path> documents_folder() override {
    std::lock_guard lock(mutex);
    return documents;
  }
  std::optional<std::string> add_tray_icon(const std::vector<app::MenuItem>& items,
                                           std::function<void(const std::string&)> on_click) override {
    record([&] {
      tray_items = items;
      tray_click = std::move(on_click);
    });
    return tray_failure;
  }

  // Waits until `ready` holds (under the shell's lock) or a generous guard
  // against a hung test runs out.
  template <typename Predicate>
  bool wait_for(Predicate ready) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), ready);
  }

  std::mutex mutex;
  std::condition_variable changed;
  int shows = 0;
  int hides = 0;
  std::vector<Notified> notifications;
  std::vector<Emitted> events;
  std::vector<int> exit_codes;
  std::optional<std::vector<app::MenuItem>> tray_items;
  std::function<void(const std::string&)> tray_click;
  std::optional<std::string> tray_failure;
  std::vector<std::filesystem::path> opened_files;
  bool refuse_open = false;
  std::vector<std::filesystem::path> revealed;
  int folder_choosers = 0;
  // What the folder chooser answers; none is a cancel.
  std::optional<platform::folder_chooser::Chosen> chosen_folder;
  std::optional<std::filesystem::path> documents;

 private:
  template <typename Change>
  void record(Change change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }
};

}  // namespace app_test
