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

}  // namespace

void init(const std::string& application_name) {
  std::lock_guard lock(connection());
  if (!notify_is_initted()) notify_init(application_name.c_str());
}

bool show(const std::string& title, const std::string& body) {
  std::lock_guard lock(connection());
  if (!notify_is_initted()) return false;
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(notification);
  return shown;
}

}  // namespace platform::notifications
