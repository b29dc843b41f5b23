#include "platform/proxy/resolver.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

namespace platform::proxy {
namespace {

// Cancels a lookup that is still running when its time is up. GIO's
// resolvers end a cancelled lookup at once, even one waiting on a proxy
// auto-configuration helper.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds bound)
      : timer_([cancellable, bound](std::stop_token finished) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, finished, bound, [] { return false; });
          if (!finished.stop_requested()) g_cancellable_cancel(cancellable);
        }) {}

 private:
  std::jthread timer_;  // told to stop and joined when the lookup is over
};

class GioResolver final : public Resolver {
 public:
  explicit GioResolver(std::chrono::milliseconds bound) : bound_(bound) {}

  std::optional<std::vector<std::string>> lookup(const std::string& uri) override {
    // Made once per process, by whichever thread asks first; the settings
    // it reads are watched from the main loop.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (resolver == nullptr) return std::nullopt;
    GCancellable* cancellable = g_cancellable_new();
    gchar** proxies = nullptr;
    try {
      Deadline deadline(cancellable, bound_);
      proxies = g_proxy_resolver_lookup(resolver, uri.c_str(), cancellable, nullptr);
    } catch (const std::system_error&) {
      // No thread for the deadline: without a bound the lookup is not made.
    }
    g_object_unref(cancellable);
    if (proxies == nullptr) return std::nullopt;
    std::vector<std::string> answers;
    for (gchar** proxy = proxies; *proxy != nullptr; ++proxy) answers.emplace_back(*proxy);
    g_strfreev(proxies);
    return answers;
  }

 private:
  std::chrono::milliseconds bound_;
};

}  // namespace

std::unique_ptr<Resolver> gio_resolver(std::chrono::milliseconds bound) { return std::make_unique<GioResolver>(bound); }

Resolver& desktop() {
  static GioResolver resolver(lookup_bound);
  return resolver;
}

}  // namespace platform::proxy
