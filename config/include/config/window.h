#pragma once

namespace config {

// The one main window.
inline constexpr const char* window_label = "main";
inline constexpr const char* window_title = "Corvanta";
inline constexpr int window_width = 1000;
inline constexpr int window_height = 700;
inline constexpr int window_min_width = 760;
inline constexpr int window_min_height = 560;

// The page is served from memory under this scheme and host; only pages
// there may call the program's commands.
inline constexpr const char* page_scheme = "corvanta";
inline constexpr const char* page_origin = "corvanta://app";
inline constexpr const char* page_start = "/index.html";

// The page's content security policy. The served policy of an HTML page also
// gets a "script-src" with "'self'" and the digests of the embedded scripts.
// The page reaches the program only through the web view's message handler,
// which is not a network request, so "connect-src" needs no IPC origin.
inline constexpr const char* content_security_policy =
    "default-src 'self'; connect-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
    "worker-src 'self' blob:; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'";

}  // namespace config
