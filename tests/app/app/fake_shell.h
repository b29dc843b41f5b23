/*
 * Stands in for the desktop in tests: calls are counted or stored instead of reaching a window
 * system, and tests read the public fields afterwards. Recording goes through `record`, which
 * changes the fields under `mutex` and then wakes `wait_for`, so a test can wait for calls made on
 * other threads.
 */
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
  std::optional<std::string> add_tray_icon(const std::vector<app::MenuItem>& items,
                                           std::function<void(const std::string&)> on_click) override {
    record([&] {
      tray_items = items;
      tray_click = std::move(on_click);
    });
    // Set `tray_failure` beforehand to act out a tray that cannot be added; the items and the
    // callback are kept even then.
    return tray_failure;
  }

  // Waits until `ready` holds (under the shell's lock) or a generous guard
  // against a hung test runs out.
  template <typename Predicate>
  bool wait_for(Predicate ready) {
    // The predicate reads the fields directly and must not lock `mutex` itself, which is already
    // held and not recursive.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), ready);
  }

  std::mutex mutex;
  std::condition_variable changed;
  int shows = 0;
  int hides = 0;
  std::vector<Notified> notifications;
  std::vector<Emitted> events;
  std::vector<int> exit_codes;
  // Empty until a tray icon is asked for, which tells no call from a call with an empty menu.
  std::optional<std::vector<app::MenuItem>> tray_items;
  std::function<void(const std::string&)> tray_click;
  std::optional<std::string> tray_failure;

 private:
  template <typename Change>
  void record(Change change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    // Woken after the lock is released, so a waiting thread can take it at once.
    changed.notify_all();
  }
};

}  // namespace app_test
