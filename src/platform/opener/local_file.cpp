/*
 * Turns a local path into a URI with GLib and hands it to the desktop's opener.
 */
#include "platform/opener/local_file.h"

#include <gio/gio.h>

#include "platform/opener/opener.h"

namespace platform::opener {

model::Result<std::string> file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string cause = std::string("no URI for the path: ") + (error != nullptr ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
    return model::Error::io(std::move(cause));
  }
  std::string text(uri);
  g_free(uri);
  return text;
}

model::Status open_file(const std::filesystem::path& path) {
  auto uri = file_uri(path);
  // Without a URI the opener is not called.
  if (!uri) return std::move(uri).error();
  return desktop().open(*uri);
}

}  // namespace platform::opener
