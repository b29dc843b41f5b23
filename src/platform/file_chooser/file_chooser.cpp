/*
 * Carries a request from a waiting thread to the GTK main loop and brings the answer back through
 * a promise. `choose_files` queues `show_dialog` as an idle callback and blocks on the future;
 * `show_dialog` puts the dialog up and returns to the loop; `on_response` later sets the answer.
 * The heap-allocated `Pending` travels between them as the callbacks' data pointer.
 */
#include "platform/file_chooser/file_chooser.h"

#include <gtk/gtk.h>

#include <cctype>
#include <future>
#include <memory>

namespace platform::file_chooser {
namespace {

// One dialog in flight: filled on the main thread, awaited by the caller.
struct Pending {
  FilesRequest request;
  std::promise<model::Result<std::vector<Chosen>>> done;
};

std::vector<Chosen> chosen_files(GtkFileChooser* chooser) {
  std::vector<Chosen> out;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    auto* file = G_FILE(item->data);
    // The path is null for a file without a local one, such as one on a remote mount that is not
    // mapped into the file system; its URI stands in then.
    if (char* path = g_file_get_path(file)) {
      out.emplace_back(std::filesystem::path(path));
      g_free(path);
    } else {
      char* uri = g_file_get_uri(file);
      out.emplace_back(std::string(uri != nullptr ? uri : ""));
      g_free(uri);
    }
  }
  // The caller owns both the list and a reference to each file in it.
  g_slist_free_full(files, g_object_unref);
  return out;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership that `choose_files` released, so `Pending` is freed on return and the
  // handler must run only once for each dialog.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::vector<Chosen> files;
  if (response == GTK_RESPONSE_ACCEPT) files = chosen_files(GTK_FILE_CHOOSER(dialog));
  pending->done.set_value(std::move(files));
  // Drops the reference from gtk_file_chooser_native_new, which `show_dialog` left to this
  // handler.
  g_object_unref(dialog);
}

gboolean show_dialog(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const auto& request = pending->request;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  for (const auto& extension : request.extensions) {
    gtk_file_filter_add_pattern(filter, any_case_glob(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);
  // Shown without running a loop of its own: the answer arrives as a signal
  // of the main loop.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // Removes the idle source; kept, it would open another dialog on the same `Pending`.
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string any_case_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    // std::isalpha is undefined for negative values, which a plain char above 127 may have.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(byte));
      glob += static_cast<char>(std::toupper(byte));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Brackets make a wildcard stand for itself: "a*" gives "*.[aA][*]".
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

model::Result<std::vector<Chosen>> choose_files(const FilesRequest& request) {
  // The loop's own thread would block in `get` below, and the idle callback that must answer it
  // could not run.
  if (g_main_context_is_owner(g_main_context_default())) {
    return model::Error::invalid("File selection failed");
  }
  auto pending = std::make_unique<Pending>();
  pending->request = request;
  // Taken before the hand-over, since `on_response` may already have freed `Pending` once it is
  // queued.
  auto answer = pending->done.get_future();
  // Always through the main loop: invoking directly would run GTK on this
  // thread whenever the loop does not hold its context.
  g_idle_add(show_dialog, pending.release());
  return answer.get();
}

}  // namespace platform::file_chooser
