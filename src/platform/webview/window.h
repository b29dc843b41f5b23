#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/embed/embedded.h"
#include "platform/webview/grants.h"
#include "platform/webview/reply.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::webview {

struct WindowSettings {
  // The window's name, which the grants are given for.
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::vector<unsigned char> icon_png;
  // The page: served from `files` under `scheme`://app, starting at `start`.
  const embed::Table* files = nullptr;
  std::string scheme;
  std::string start;
  std::string content_security_policy;
  // The shell's commands the page may call; all others are refused.
  Grants grants;
  // Diagnostics on standard error: page loads, commands, replies and
  // content security policy violations.
  bool trace = false;
};

// What the window reports; every callback runs on the main thread.
struct WindowHandlers {
  std::function<void(std::string command, nlohmann::json args, Reply reply)> command;
  std::function<void()> close_requested;
  std::function<void(std::vector<std::string> paths)> files_dropped;
  // While tracing: each content security policy violation of the page.
  std::function<void(std::string violation)> policy_violation;
  // Once, when WebKit's real-time threads could not be moved to the ordinary
  // policy, with the system's reason.
  std::function<void(std::string reason)> real_time_refused;
};

// The main window with its web view. Created on the main thread after
// gtk_init and never destroyed. `show`, `hide` and `emit` may be called from
// any thread; they run on the main thread.
class Window {
 public:
  Window(WindowSettings settings, WindowHandlers handlers);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the window, un-minimises it and gives it the keyboard focus.
  void show();
  void hide();
  // Sends an event to the page's listeners; lost when no page listens yet.
  void emit(std::string_view event, const nlohmann::json& payload);
  // Runs a script in the page as it stands (the tests drive the page so).
  void run_script(std::string script);

  struct Parts;

 private:
  Parts* parts_;
};

// The local paths of a text/uri-list (file: URIs of this machine only;
// others skipped), each once. A path that is not valid UTF-8 is left out:
// it cannot travel to the page as JSON text and come back unchanged.
std::vector<std::string> paths_of_uri_list(std::string_view uri_list);

}  // namespace platform::webview
