#pragma once

#include <string>

namespace platform::notifications {

// Connects to the desktop's notification service under the application's
// name; call once on the main thread before `show`.
void init(const std::string& application_name);

// Shows one notification with a title and a body and nothing else. False
// when it could not be shown (no notification service, for one). Any thread.
bool show(const std::string& title, const std::string& body);

}  // namespace platform::notifications
