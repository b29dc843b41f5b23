/*
 * Gathers the compiled-in configuration into one `Context`, checking first that the page's start
 * file and the window icon are embedded. `build_context_or_exit` runs that work on a thread with a
 * larger stack and passes inputs and result through a `Build` on its own stack. The result is read
 * only after the join, and an empty one ends the process.
 */
#include "app/app/context.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/app/instance.h"
#include "config/grants.h"
#include "config/identity.h"
#include "config/window.h"

namespace app {
namespace {

constexpr std::size_t context_stack = 8 * 1024 * 1024;

// Shared by the waiting caller and the building thread. `context` stays empty when the build
// threw, which is the caller's only sign of failure.
struct Build {
  const platform::embed::Table* page;
  const platform::embed::Table* icons;
  std::optional<Context> context;
};

void* build_on_thread(void* data) {
  pthread_setname_np(pthread_self(), "make-context");
  auto* build = static_cast<Build*>(data);
  // Caught here because an exception that leaves a thread's start function would terminate the
  // process without this message or the agreed exit code.
  try {
    build->context = build_context(*build->page, *build->icons);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The application context could not be created: %s\n", e.what());
  }
  return nullptr;
}

}  // namespace

Context build_context(const platform::embed::Table& page, const platform::embed::Table& icons) {
  if (!platform::embed::lookup(page, config::page_start)) throw std::runtime_error("the page has no start file");
  auto icon = platform::embed::lookup(icons, "/icon.png");
  // An icon that is present but has no bytes counts as missing too.
  if (!icon || icon->empty()) throw std::runtime_error("the default window icon is missing");
  Context context;
  context.product_name = config::product_name;
  context.version = config::version;
  context.identifier = config::identifier;
  context.deep_link_scheme = config::deep_link_scheme;
  context.window_label = config::window_label;
  context.window_title = config::window_title;
  context.width = config::window_width;
  context.height = config::window_height;
  context.min_width = config::window_min_width;
  context.min_height = config::window_min_height;
  // Only the address is kept, so the page table must outlive the context; the icon's bytes are
  // moved in and owned.
  context.page = &page;
  context.page_scheme = config::page_scheme;
  context.page_start = config::page_start;
  context.content_security_policy = config::content_security_policy;
  context.grants_window = config::grants_window;
  context.granted_shell_commands.assign(config::granted_shell_commands.begin(), config::granted_shell_commands.end());
  context.icon_png = std::move(*icon);
  return context;
}

Context build_context_or_exit(const platform::embed::Table& page, const platform::embed::Table& icons) {
  Build build{&page, &icons, std::nullopt};
  pthread_attr_t attributes;
  pthread_t thread;
  // Each step runs only if the one before it succeeded, and any failure ends the process.
  if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, context_stack) != 0 ||
      pthread_create(&thread, &attributes, build_on_thread, &build) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    _exit(start_failure);
  }
  pthread_attr_destroy(&attributes);
  // `build` lives in this frame, so the thread must have ended before the function reads it or
  // returns.
  pthread_join(thread, nullptr);
  if (!build.context) _exit(start_failure);
  return std::move(*build.context);
}

}  // namespace app
