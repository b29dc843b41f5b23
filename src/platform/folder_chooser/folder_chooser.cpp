/*
 * Asks for one folder on behalf of a waiting thread: `choose` sends `show` to the main thread, and
 * `responded` passes the answer back through a promise. The `Request` lives on the stack of
 * `choose`, which stays blocked until that answer is set.
 */
#include "platform/folder_chooser/folder_chooser.h"

#include <gtk/gtk.h>

#include <future>

#include "platform/webview/main_thread.h"

namespace platform::folder_chooser {
namespace {

struct Request {
  std::promise<std::optional<Chosen>> answer;
};

void responded(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<Request*>(data);
  std::optional<Chosen> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // The URI is asked for only when there is no local path; with neither, the answer is none,
    // just as for a cancelled dialog.
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::filesystem::path(path);
      g_free(path);
    } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
      chosen = std::string(uri);
      g_free(uri);
    }
  }
  // The waiting thread may return from here on and take `request` with it, so nothing below may
  // use it.
  request->answer.set_value(std::move(chosen));
  g_object_unref(dialog);
}

gboolean show(gpointer data) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  // GTK 3 choosers offer only local files by default, which would leave out remote folders.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(responded), data);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

model::Result<std::optional<Chosen>> choose() {
  if (g_main_context_is_owner(g_main_context_default())) {
    return model::Error::invalid("The folder could not be added");
  }
  Request request;
  auto answer = request.answer.get_future();
  platform::webview::on_main_thread(show, &request, nullptr);
  return answer.get();
}

}  // namespace platform::folder_chooser
