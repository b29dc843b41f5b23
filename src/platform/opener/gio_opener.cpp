/*
 * Passes a URI to GIO's default handler for its scheme and turns a failure into an `Error::Io`
 * with GIO's message.
 */
#include "platform/opener/opener.h"

#include <gio/gio.h>

namespace platform::opener {
namespace {

class GioOpener final : public Opener {
 public:
  model::Status open(const std::string& uri) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string cause = std::string("no program opened the address: ") + (error != nullptr ? error->message : "unknown");
    // Freed only after `cause` has copied the message.
    if (error != nullptr) g_error_free(error);
    return model::Error::io(std::move(cause));
  }
};

}  // namespace

Opener& desktop() {
  static GioOpener opener;
  return opener;
}

}  // namespace platform::opener
