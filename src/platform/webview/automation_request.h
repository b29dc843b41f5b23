#pragma once

#include <optional>

#include "platform/webview/automation.h"

namespace platform::webview::internal {

// What `allow_automation` asked for; none in the shipped program, where
// nothing sets it.
std::optional<Automation>& automation_request();

}  // namespace platform::webview::internal
