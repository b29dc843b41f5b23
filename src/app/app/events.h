#pragma once

namespace app::events {

// The events the page takes.
inline constexpr const char* changed = "desktop:changed";
inline constexpr const char* settings = "desktop:settings";
inline constexpr const char* sign_in_failed = "desktop:sign-in-failed";

}  // namespace app::events
