#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/webview/parked_replies.h"
#include "platform/webview/reply.h"

namespace platform::webview {

// Takes its own references to the reply and to the page's script context.
// With a `trace_label`, the answer is also written to standard error. With
// `parked`, a long answer waits there for the page's bridge to fetch it.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string trace_label = {},
                 std::shared_ptr<ParkedReplies> parked = nullptr);

}  // namespace platform::webview
