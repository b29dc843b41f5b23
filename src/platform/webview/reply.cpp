#include "platform/webview/reply.h"

#include <atomic>
#include <cstdio>

#include <webkit2/webkit2.h>

#include "platform/webview/main_thread.h"
#include "platform/webview/reply_internal.h"

namespace platform::webview {
namespace {

struct Answer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // None for a failure.
  std::shared_ptr<const std::string> json;
  std::string failure;
  std::string trace_label;
  std::shared_ptr<ParkedReplies> parked;
};

// The page's bridge parses the JSON text itself: handing over a value built
// here copies it object by object, which costs tens of milliseconds for a
// Snapshot with a long queue, while the text crosses in one piece. Given as
// bytes, text that is all ASCII (as nearly every answer is) becomes a string
// in one copy, where a C string is first widened to UTF-16 whole. A long
// answer is parked instead, and the bridge fetches it by its number.
JSCValue* answer_value(Answer& answer) {
  if (answer.parked && answer.json->size() >= ParkedReplies::parked_from) {
    const std::uint64_t number = answer.parked->park(std::move(answer.json));
    return jsc_value_new_number(answer.context, static_cast<double>(number));
  }
  GBytes* bytes = g_bytes_new_static(answer.json->data(), answer.json->size());
  JSCValue* value = jsc_value_new_string_from_bytes(answer.context, bytes);
  g_bytes_unref(bytes);
  return value;
}

gboolean deliver(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  if (!answer->trace_label.empty()) {
    std::fprintf(stderr, "page: reply to %s: %s %s\n", answer->trace_label.c_str(), answer->json ? "value" : "failure",
                 answer->json ? answer->json->c_str() : answer->failure.c_str());
  }
  if (answer->json) {
    JSCValue* value = answer_value(*answer);
    webkit_script_message_reply_return_value(answer->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(answer->reply, answer->failure.c_str());
  }
  return G_SOURCE_REMOVE;
}

void release(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  webkit_script_message_reply_unref(answer->reply);
  g_object_unref(answer->context);
  delete answer;
}

gboolean nothing(gpointer) { return G_SOURCE_REMOVE; }

}  // namespace

struct Reply::Pending {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string trace_label;
  std::shared_ptr<ParkedReplies> parked;
  std::atomic<bool> answered{false};

  void answer(std::shared_ptr<const std::string> json, std::string failure) {
    if (answered.exchange(true)) return;
    auto* a = new Answer{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)), std::move(json),
                         std::move(failure), trace_label, parked};
    on_main_thread(deliver, a, release);
  }

  // The last holder may be any thread; the last references are dropped on
  // the main thread, like every other WebKit call and the parked answers'
  // timer.
  ~Pending() {
    answer(nullptr, "The command ended without an answer");
    on_main_thread(nothing, new Answer{reply, context, {}, {}, {}, std::move(parked)}, release);
  }
};

Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string trace_label,
                 std::shared_ptr<ParkedReplies> parked) {
  auto pending = std::make_shared<Reply::Pending>();
  pending->trace_label = std::move(trace_label);
  pending->parked = std::move(parked);
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(context));
  return Reply(std::move(pending));
}

void Reply::value(const nlohmann::json& value) const {
  written(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Reply::written(std::string json) const { written(std::make_shared<const std::string>(std::move(json))); }

void Reply::written(std::shared_ptr<const std::string> json) const { pending_->answer(std::move(json), {}); }

void Reply::failure(const std::string& text) const { pending_->answer(nullptr, text); }

}  // namespace platform::webview
