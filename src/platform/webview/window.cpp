/*
 * Builds a GTK window around one WebKit view, serves the page to it under a custom URI scheme and
 * connects both to the program's handlers. Commands come in through on_command, which checks the
 * page's address and the grants before it passes them to the program or to run_shell_command.
 * Events go out as scripts that emit_now evaluates in the view. The callbacks share one Parts
 * object. show, hide, emit and run_script hand a Job to the main thread, while the constructor
 * calls GTK directly and so has to run there itself.
 */
#include "platform/webview/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/embed/embedded.h"
#include "platform/embed/policy.h"
#include "platform/webview/automation_request.h"
#include "platform/webview/bridge.h"
#include "platform/webview/give_back.h"
#include "platform/webview/main_thread.h"
#include "platform/webview/ordinary_threads.h"
#include "platform/webview/reply_internal.h"

namespace platform::webview {

// The state behind the window, made by the constructor and passed by bare pointer to the signal
// handlers, the scheme handler and the jobs. It has to stay alive, at the same address, for as
// long as one of them can still run.
struct Window::Parts {
  WindowSettings settings;
  WindowHandlers handlers;
  std::string origin;  // "<scheme>://app"
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set by the first motion of a drag and cleared by a leave or a drop, so that the page is told
  // of one drag-enter and then of drag-over.
  bool dragging = false;
  bool real_time_refusal_told = false;
  // The pointer press in the page that is still held, which a window drag
  // starts from; none once its button is up.
  struct Press {
    guint button = 0;
    // Root coordinates, which are relative to the screen and not to the view, as GTK wants them
    // for a window move.
    gdouble x_root = 0;
    gdouble y_root = 0;
    guint32 time = 0;
  };
  std::optional<Press> press;
  std::shared_ptr<GiveBack> give_back = std::make_shared<GiveBack>();
  // The callback holds its own share of give_back, because unanswered replies can keep the parked
  // answers alive on their own. give_back has to be declared before this member, whose initialiser
  // copies it.
  std::shared_ptr<ParkedReplies> parked =
      std::make_shared<ParkedReplies>(&std::chrono::steady_clock::now,
                                      [give_back = give_back](std::size_t bytes) { give_back->let_go(bytes); });
};

namespace {

using Parts = Window::Parts;

const char* content_type_of(std::string_view path) {
  static constexpr std::pair<std::string_view, const char*> types[] = {
      {".html", "text/html"},   {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".png", "image/png"},
      {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},     {".woff2", "font/woff2"},
      {".woff", "font/woff"},   {".webp", "image/webp"},      {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : types) {
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) return type;
  }
  return "application/octet-stream";
}

bool is_own_page(const Parts& parts, const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(parts.origin + "/");
}

// Gives up the response's share of the text once GLib has dropped the last reference to the bytes.
void let_text_go(gpointer text) { delete static_cast<ParkedReplies::Text*>(text); }

// A parked answer, handed to the page's loader as it is: the loader reads
// the text that other answers may share, without a copy.
void serve_reply(WebKitURISchemeRequest* request, ParkedReplies::Text json) {
  // The bytes only borrow the characters, so a shared pointer on the heap keeps them alive until
  // let_text_go runs. A local one would end with this function, while the loader may still be
  // reading.
  auto* text = new ParkedReplies::Text(std::move(json));
  GBytes* bytes = g_bytes_new_with_free_func((*text)->data(), (*text)->size(), let_text_go, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers one request under the page's scheme: with a parked reply if the path names one, else
// with an embedded file, else with a not-found error. A request to another host under the same
// scheme gets neither reply nor file.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  // Replaced before the lookups, so that the bare origin also gets the content type and the policy
  // of the start page.
  if (path.empty() || path == "/") path = parts->settings.start;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (is_own_page(*parts, uri)) {
    // Taking removes the answer, so a second request for the same number goes on to the file
    // lookup.
    if (auto parked = parts->parked->take(path)) return serve_reply(request, std::move(parked));
  }
  std::optional<std::vector<unsigned char>> body;
  if (is_own_page(*parts, uri)) body = embed::lookup(*parts->settings.files, path);
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // This copies the file, as body ends with the function and the loader may read later.
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  const char* type = content_type_of(path);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  if (std::string_view(type) == "text/html") {
    const std::string policy =
        embed::served_policy(parts->settings.content_security_policy, parts->settings.files->script_digests);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  // The response takes over the headers, which is why they are not freed with the rest below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Has to run on the main thread. It passes no callback, so neither the script's result nor an
// exception in it comes back to the caller.
void emit_now(Parts* parts, const std::string& script) {
  webkit_web_view_evaluate_javascript(parts->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

int scale_factor_of(Parts* parts) { return gtk_widget_get_scale_factor(parts->window); }

// None if the arguments are no object, lack the key or hold something other than text under it.
// Calling find before the type test is allowed: on a value that is no object it gives end().
std::optional<std::string> text_argument(const nlohmann::json& args, const char* key) {
  auto found = args.find(key);
  if (!args.is_object() || found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The shell's own services that the grants let the page use.
void run_shell_command(Parts* parts, const CommandMessage& message, const Reply& answer) {
  const std::string& command = message.command;
  // A payload left out is sent as null. The type is tested first because value() throws on
  // anything but an object.
  const auto payload = [&] { return message.args.is_object() ? message.args.value("payload", nlohmann::json()) : nullptr; };
  if (command == "shell:event.listen" || command == "shell:event.unlisten") {
    // Events reach every listener of the page; the check above is the grant.
    if (!text_argument(message.args, "event")) return answer.failure("The event name is missing");
    // Nothing is recorded here: the listeners live in the page's own map, and this answer only
    // settles its promise.
    return answer.value(nullptr);
  }
  if (command == "shell:event.emit") {
    const auto event = text_argument(message.args, "event");
    if (!event) return answer.failure("The event name is missing");
    emit_now(parts, event_script(*event, payload()));
    return answer.value(nullptr);
  }
  if (command == "shell:event.emit_to") {
    const auto event = text_argument(message.args, "event");
    const auto target = text_argument(message.args, "target");
    if (!event || !target) return answer.failure("The event name or its target is missing");
    // Another window's label is no failure: the page gets the same null answer, and no event is
    // sent.
    if (*target == parts->settings.label) emit_now(parts, event_script(*event, payload()));
    return answer.value(nullptr);
  }
  if (command == "shell:window.scale_factor") return answer.value(scale_factor_of(parts));
  if (command == "shell:window.start_dragging") {
    // The press is forgotten when its button comes up or a drag has used it, so a late command
    // ends here.
    if (!parts->press) return answer.failure("There is no pointer press to drag the window from");
    gtk_window_begin_move_drag(GTK_WINDOW(parts->window), static_cast<gint>(parts->press->button),
                               static_cast<gint>(parts->press->x_root), static_cast<gint>(parts->press->y_root),
                               parts->press->time);
    // The window move takes over the pointer, so the release may not reach on_button_release.
    // Kept, the old press could start another move later.
    parts->press.reset();
    return answer.value(nullptr);
  }
  // Reached by a name that the grants list but no branch above handles.
  answer.failure(refusal_text(command));
}

// Handles one message from the page's bridge. TRUE tells WebKit that the reply is taken care of,
// be it now or after this call through the Reply. The message is read before the page's address is
// checked so that a trace can name it, but nothing acts on it until that check has passed.
gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  std::optional<CommandMessage> message;
  // The bridge posts JSON as text; a value of another type leaves the message empty and is
  // answered as not valid.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = read_command_message(text);
    g_free(text);
  }
  std::string trace_label;
  if (parts->settings.trace) {
    trace_label = message ? message->command : "a malformed message";
    std::fprintf(stderr, "page: command %s\n", trace_label.c_str());
  }
  // Made ahead of the checks, as each way out below answers through it. It takes its own
  // references, so it may outlive the arguments of this call.
  Reply answer = make_reply(reply, jsc_value_get_context(value), trace_label, parts->parked);
  // Frames cannot load (frame-src 'none') and navigation never leaves the
  // page's origin, but the page must still be the program's own.
  if (!is_own_page(*parts, webkit_web_view_get_uri(parts->view))) {
    answer.failure("Commands are only accepted from the program's own page");
    return TRUE;
  }
  if (!message) {
    answer.failure("The command message is not valid");
    return TRUE;
  }
  switch (route_command(message->command, parts->settings.grants, parts->settings.label)) {
    case Route::program:
      // Without a handler the reply is dropped unanswered, which fails the page's call.
      if (parts->handlers.command) {
        parts->handlers.command(std::move(message->command), std::move(message->args), std::move(answer));
      }
      break;
    case Route::shell:
      run_shell_command(parts, *message, answer);
      break;
    case Route::refused:
      answer.failure(refusal_text(message->command));
      break;
  }
  return TRUE;
}

// This signal hands over a JavaScript result, not a value as the one with a
// reply does.
void on_trace(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::fprintf(stderr, "page: policy violation: %s\n", text);
  if (parts->handlers.policy_violation) parts->handlers.policy_violation(text);
  g_free(text);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // WebKit raises its message threads as it starts the processes of a page,
  // before their messages can finish a load; each load (the first one, and
  // the reload after a crash) moves them back.
  auto* parts = static_cast<Parts*>(data);
  // The signal comes at several stages of one load, so a thread raised after the start is caught
  // at a later stage.
  const Demoted demoted = demote_real_time_threads();
  // Told once: every later load meets the same refusal.
  if (demoted.refused > 0 && !parts->real_time_refusal_told) {
    parts->real_time_refusal_told = true;
    if (parts->handlers.real_time_refused) {
      parts->handlers.real_time_refused(std::system_category().message(demoted.error));
    }
  }
  if (parts->settings.trace && event == WEBKIT_LOAD_FINISHED) {
    std::fprintf(stderr, "page: loaded %s\n", webkit_web_view_get_uri(view));
  }
}

// Keeps the view on the program's own page. FALSE leaves the decision to WebKit, which goes ahead
// with the navigation; TRUE says that it was settled here, by ignoring it. A request for a new
// window is ignored whatever its address.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_own_page(*parts, uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Starts the page afresh, whatever ended its process. Its listeners and other script state went
// with the process, so it has to subscribe again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  webkit_web_view_load_uri(view, (parts->origin + parts->settings.start).c_str());
}

// TRUE keeps GTK from destroying the window, so a close is only a request to the handler, and the
// window pointer stays good for a later show.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  if (parts->handlers.close_requested) parts->handlers.close_requested();
  return TRUE;
}

// Turns a point in the window into device pixels within the view: 100, 40 in the view at a scale
// of 2 gives 200, 80. The results start out as the window's own coordinates, which remain if GTK
// cannot translate them.
nlohmann::json position_in_page(Parts* parts, int x, int y) {
  int page_x = x;
  int page_y = y;
  gtk_widget_translate_coordinates(parts->window, GTK_WIDGET(parts->view), x, y, &page_x, &page_y);
  // GTK gives logical pixels; the page divides by the scale factor.
  const int scale = scale_factor_of(parts);
  return {{"x", page_x * scale}, {"y", page_y * scale}};
}

// GTK 3 has no enter signal for a drop target, so the first motion stands in for it. FALSE does
// not decline the drag, as GTK's default handling, asked for in the constructor, accepts it.
gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  const char* event = parts->dragging ? "shell:drag-over" : "shell:drag-enter";
  parts->dragging = true;
  emit_now(parts, event_script(event, {{"position", position_in_page(parts, x, y)}}));
  return FALSE;
}

// GTK sends a leave just before a drop as well, so the page sees drag-leave and then drag-drop.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  parts->dragging = false;
  emit_now(parts, event_script("shell:drag-leave", nullptr));
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection, guint, guint,
                           gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  parts->dragging = false;
  const guchar* raw = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  // A failed transfer has a negative length, which the cast below would turn into a huge size.
  if (raw == nullptr || length <= 0) return;
  std::vector<std::string> paths =
      paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length)));
  if (paths.empty()) return;
  // The program gets the paths first, so it knows them before the page can send a command about
  // them.
  if (parts->handlers.files_dropped) parts->handlers.files_dropped(paths);
  emit_now(parts, event_script("shell:drag-drop", {{"paths", paths}, {"position", position_in_page(parts, x, y)}}));
}

// Remembers the press for a later start_dragging command; a second button pressed meanwhile takes
// its place. FALSE lets the event go on to the page.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  parts->press = Parts::Press{event->button, event->x_root, event->y_root, event->time};
  return FALSE;
}

// A quick click is over before the page's drag command arrives: a move
// started from it would follow the pointer until the next click.
gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  if (parts->press && parts->press->button == event->button) parts->press.reset();
  return FALSE;
}

// Follows the window's scale, which can change when it moves to another monitor. The payload is
// the bare number, such as 2.
void on_scale_factor_changed(GObject*, GParamSpec*, gpointer data) {
  auto* parts = static_cast<Parts*>(data);
  emit_now(parts, event_script("shell:scale-factor-changed", scale_factor_of(parts)));
}

// The page has its own menus; WebKit's (reload, inspect, ...) is not offered.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Data that is empty or no readable PNG leaves the icon as it was, without an error.
void set_icon(GtkWindow* window, const std::vector<unsigned char>& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  // A failed write closes the loader by itself, so close is called only after one that succeeded.
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // The pixbuf belongs to the loader; the window takes its own reference, so the loader can go
    // below.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, pixbuf);
  }
  g_object_unref(loader);
}

// One piece of work for the main thread. Whoever makes it gives it up to post; run_job carries it
// out and drop_job deletes it. The script is used by Emit alone.
struct Job {
  Parts* parts;
  std::string script;
  enum { Show, Hide, Emit } kind;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  GtkWindow* window = GTK_WINDOW(job->parts->window);
  switch (job->kind) {
    case Job::Show:
      // This shows the view inside the window too. The next two calls bring back a window that is
      // minimised or behind others.
      gtk_widget_show_all(job->parts->window);
      gtk_window_deiconify(window);
      gtk_window_present(window);
      break;
    case Job::Hide:
      gtk_widget_hide(job->parts->window);
      break;
    case Job::Emit:
      emit_now(job->parts, job->script);
      break;
  }
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<Job*>(data); }

// The driver's session takes the window's own view as its browsing context.
WebKitWebView* on_session_wants_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Parts*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // Read without a test, as this signal is connected only when a request exists. The request must
  // therefore not be cleared once a window has been built with it.
  const Automation& automation = *internal::automation_request();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation.browser_name.c_str());
  webkit_application_info_set_version(info, automation.major_version, automation.minor_version,
                                      automation.micro_version);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_session_wants_view), data);
}

// Sent when the driver deletes its session.
void on_view_closed(WebKitWebView*, gpointer) {
  if (const auto& automation = internal::automation_request(); automation && automation->session_ended) {
    automation->session_ended();
  }
}

// The job must not be touched after this call: on the main thread it has already run and been
// deleted by then.
void post(Job* job) { on_main_thread(run_job, job, drop_job); }

}  // namespace

namespace internal {

// Made on first use, so a request can be stored before a window exists, whatever the order in
// which static objects are set up.
std::optional<Automation>& automation_request() {
  static std::optional<Automation> request;
  return request;
}

}  // namespace internal

// The order matters: the scheme, the bridge script and the message handlers are in place before
// the view is made, and the signals are connected before the load at the end, so the first page
// already finds them all.
Window::Window(WindowSettings settings, WindowHandlers handlers) : parts_(new Parts) {
  parts_->settings = std::move(settings);
  parts_->handlers = std::move(handlers);
  // There is no slash at the end, so settings.start has to begin with one for the two to join into
  // an address.
  parts_->origin = parts_->settings.scheme + "://app";
  const std::string& scheme = parts_->settings.scheme;

  // Nothing of the page is kept between runs: it draws from the program.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, parts_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Copied because WebKit wants a C string, and a string_view need not end in a NUL.
  const std::string bridge(bridge_script());
  // Frames inside the page do not get the bridge, only the top one does.
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so that no message can come without a receiver.
  // The part after the colons limits the signal to this handler's messages.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + message_handler).c_str(),
                   G_CALLBACK(on_command), parts_);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler, nullptr);
  // The bridge script reports policy violations only if it finds this handler, so registering it
  // is what turns the reports on.
  if (parts_->settings.trace) {
    g_signal_connect(content, (std::string("script-message-received::") + trace_handler).c_str(),
                     G_CALLBACK(on_trace), parts_);
    webkit_user_content_manager_register_script_message_handler(content, trace_handler);
  }

  // A request made after this point has no effect on this window.
  const bool automated = internal::automation_request().has_value();
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), parts_);
  }
  // These three properties can only be given while the view is constructed. The view takes its own
  // references, so the two held here are dropped right after.
  parts_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation",
                                              static_cast<gboolean>(automated), nullptr));
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(parts_->view, "load-changed", G_CALLBACK(on_load_changed), parts_);
  g_signal_connect(parts_->view, "decide-policy", G_CALLBACK(on_decide_policy), parts_);
  g_signal_connect(parts_->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), parts_);
  g_signal_connect(parts_->view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(parts_->view, "button-press-event", G_CALLBACK(on_button_press), parts_);
  g_signal_connect(parts_->view, "button-release-event", G_CALLBACK(on_button_release), parts_);
  if (automated) g_signal_connect(parts_->view, "close", G_CALLBACK(on_view_closed), nullptr);

  parts_->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(parts_->window);
  gtk_window_set_title(window, parts_->settings.title.c_str());
  gtk_window_set_default_size(window, parts_->settings.width, parts_->settings.height);
  GdkGeometry geometry{};
  geometry.min_width = parts_->settings.min_width;
  geometry.min_height = parts_->settings.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  set_icon(window, parts_->settings.icon_png);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(parts_->view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), parts_);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor_changed), parts_);

  // Drops land on the window, never in the web view, which would otherwise
  // open the dropped file in place of the page.
  gtk_drag_dest_unset(GTK_WIDGET(parts_->view));
  static GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  // With these defaults GTK accepts the drag, asks for the data and finishes the drop itself,
  // which leaves the handlers below only to report.
  gtk_drag_dest_set(parts_->window, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_drag_motion), parts_);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_drag_leave), parts_);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_drag_data_received), parts_);

  webkit_web_view_load_uri(parts_->view, (parts_->origin + parts_->settings.start).c_str());
}

void Window::show() { post(new Job{parts_, {}, Job::Show}); }

void Window::hide() { post(new Job{parts_, {}, Job::Hide}); }

// The script is written on the calling thread, so the payload need not outlive the call.
void Window::emit(std::string_view event, const nlohmann::json& payload) {
  post(new Job{parts_, event_script(event, payload), Job::Emit});
}

// Shares the Emit kind, which evaluates its script as it stands.
void Window::run_script(std::string script) { post(new Job{parts_, std::move(script), Job::Emit}); }

std::vector<std::string> paths_of_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  const std::string text(uri_list);
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    // A file on another machine has no local path.
    const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
    g_free(host);
    // Paths go to the page as JSON, where event_script would replace bytes that are not UTF-8 and
    // so name another file. A failed conversion comes here too, as g_free accepts null.
    if (path == nullptr || !local || !g_utf8_validate(path, -1, nullptr)) {
      g_free(path);
      continue;
    }
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace platform::webview
