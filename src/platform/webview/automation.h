#pragma once

#include <functional>
#include <string>

namespace platform::webview {

// Lets WebKitWebDriver drive the main window: the web context accepts an
// automation session, whose browsing context is the window's own view.
// Only test programs may call it (its own library, which the shipped
// program does not link): the driver reaches the program through an
// inspector port that anyone on the machine can use.
struct Automation {
  // The name a session asks for as its "browserName".
  std::string browser_name;
  int major_version = 0;
  int minor_version = 0;
  int micro_version = 0;
  // Called on the main thread when the session ends (the driver closes the
  // view); the program should then quit.
  std::function<void()> session_ended;
};

// Applies to windows made after the call; call it on the main thread.
void allow_automation(Automation automation);

}  // namespace platform::webview
