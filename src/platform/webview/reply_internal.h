#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/webview/reply.h"

namespace platform::webview {

// Takes its own references to the reply and to the page's script context.
// With a `trace_label`, the answer is also written to standard error.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string trace_label = {});

}  // namespace platform::webview
