#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace commands {

// What the file chooser is asked for: several files, one named filter.
struct FilePick {
  // Where the chooser opens; none leaves it to the chooser.
  std::optional<std::filesystem::path> start_folder;
  std::string filter_name;
  // Extensions without the dot, matched without regard to letter case.
  std::vector<std::string> extensions;
};

// One picked item: a local path, or the address the chooser gave for an item
// that has none.
using PickedFile = std::variant<std::filesystem::path, std::string>;

// The desktop around the commands: the main window and its page, and the
// system services they call. Every operation may be called from any thread.
// The program has one on the Linux desktop; tests record the calls.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Shows the main window, un-minimises it and gives it the focus.
  virtual void show() = 0;
  // One desktop notification; a failure is swallowed.
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Sends an event to the page; a failure is swallowed.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

  // Opens a web address with the desktop's default handler (the browser).
  virtual model::Status open_address(const std::string& address) = 0;

  // Shows the native file chooser and waits for the user: call it from the
  // runtime's lane for dialogs, never from the main thread. Cancelling gives
  // an empty list.
  virtual model::Result<std::vector<PickedFile>> choose_files(const FilePick& pick) = 0;

  // Shows the native chooser for one folder and waits for the user, as
  // `choose_files`; none when cancelled. The chosen folder comes as a local
  // path, or as the address the chooser gave when it has none.
  virtual model::Result<std::optional<PickedFile>> choose_folder() = 0;

  // Opens a local file in the program the desktop chose for its type;
  // `Error::Io` when none takes it.
  virtual model::Status open_file(const std::filesystem::path& path) = 0;
  // Shows a file selected in the file manager. Returns at once, without
  // waiting on the file manager; fails only when the request cannot be made.
  virtual model::Status reveal(const std::filesystem::path& path) = 0;

  // The user's Documents folder, when there is one.
  virtual std::optional<std::filesystem::path> documents_folder() = 0;

  // Turns starting the program at login on or off.
  virtual model::Status set_autostart(bool enabled) = 0;

  // Runs the installed program again in place of this process; returns only
  // when that failed.
  virtual model::Status restart() = 0;
};

}  // namespace commands
