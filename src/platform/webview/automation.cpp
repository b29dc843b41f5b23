/*
 * Moves the given settings into the slot automation_request() returns, replacing what it held.
 */
#include "platform/webview/automation.h"

#include "platform/webview/automation_request.h"

namespace platform::webview {

void allow_automation(Automation automation) { internal::automation_request() = std::move(automation); }

}  // namespace platform::webview
