/*
 * Puts off a heap trim with a one-shot GLib timer, so that many releases close together cost one
 * trim.
 */
#include "platform/webview/give_back.h"

#include <malloc.h>

namespace platform::webview {

GiveBack::GiveBack(std::chrono::milliseconds delay, Trim trim) : delay_(delay), trim_(std::move(trim)) {}

GiveBack::~GiveBack() {
  // The timer holds a bare pointer to this object, so it must not outlive it.
  if (timer_ != 0) g_source_remove(timer_);
}

void GiveBack::soon() {
  if (timer_ != 0) return;
  timer_ = g_timeout_add(static_cast<guint>(delay_.count()), &GiveBack::on_timer, this);
}

void GiveBack::let_go(std::size_t bytes) {
  let_go_since_trim_ += bytes;
  if (let_go_since_trim_ >= trim_from) soon();
}

gboolean GiveBack::on_timer(gpointer self) {
  auto* give_back = static_cast<GiveBack*>(self);
  give_back->timer_ = 0;
  give_back->let_go_since_trim_ = 0;
  give_back->trim_();
  return G_SOURCE_REMOVE;
}

void GiveBack::trim_heap() { malloc_trim(0); }

}  // namespace platform::webview
