#pragma once

#include <string>
#include <vector>

#include "platform/embed/embedded.h"

namespace app {

// The program's fixed configuration, compiled in: identity, the main window
// with its page and policy, the icon and the deep-link scheme.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string deep_link_scheme;
  std::string window_label;
  std::string window_title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  const platform::embed::Table* page = nullptr;
  std::string page_scheme;
  std::string page_start;
  std::string content_security_policy;
  // The shell's commands the page may call, and the window they are for.
  std::string grants_window;
  std::vector<std::string> granted_shell_commands;
  // The default window icon (512 x 512 PNG), also the menu-bar icon.
  std::vector<unsigned char> icon_png;
};

// Builds the context from the embedded page and icon tables; throws when a
// part is missing (the page's start file or the icon) or memory runs out.
Context build_context(const platform::embed::Table& page, const platform::embed::Table& icons);

// Builds the context on a thread of its own with an 8 MiB stack and waits
// for it. A thread that cannot be made, or a build that fails, ends the
// process with exit code 101.
Context build_context_or_exit(const platform::embed::Table& page, const platform::embed::Table& icons);

}  // namespace app
