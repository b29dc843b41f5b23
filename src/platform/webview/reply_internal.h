#pragma once

#include <webkit2/webkit2.h>

#include "platform/webview/reply.h"

namespace platform::webview {

// Takes its own references to the reply and to the page's script context.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace platform::webview
