#include "platform/notifications/notifications.h"

#include <libnotify/notify.h>

#include <mutex>

namespace platform::notifications {
namespace {

// libnotify keeps one unguarded connection for the process.
std::mutex& connection() {
  static std::mutex mutex;
  return mutex;
}

// The body goes to the notification service as markup: a name holding "&"
// or "<" would be drawn wrong or dropped whole. The summary is plain text.
std::string escape_markup(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

void init(const std::string& application_name) {
  std::lock_guard lock(connection());
  if (!notify_is_initted()) notify_init(application_name.c_str());
}

bool show(const std::string& title, const std::string& body) {
  std::lock_guard lock(connection());
  if (!notify_is_initted()) return false;
  NotifyNotification* notification = notify_notification_new(title.c_str(), escape_markup(body).c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(notification);
  return shown;
}

}  // namespace platform::notifications
