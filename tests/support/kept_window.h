#pragma once

#include <memory>
#include <vector>

#include "platform/webview/window.h"

namespace test_support {

// A window is never destroyed while the process runs: the program keeps its
// own until exit, and so do the tests.
inline platform::webview::Window* kept(std::unique_ptr<platform::webview::Window> window) {
  static std::vector<std::unique_ptr<platform::webview::Window>> windows;
  windows.push_back(std::move(window));
  return windows.back().get();
}

}  // namespace test_support
