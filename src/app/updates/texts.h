/*
 * Holds the wording of update failures and of the notice that an update is ready.
 */
#pragma once

#include <string>
#include <string_view>

namespace updates::text {

inline constexpr const char* address_invalid = "The update address is invalid";
inline constexpr const char* unavailable = "Updates are unavailable";
inline constexpr const char* check_failed = "Updates could not be checked. Retry later";
inline constexpr const char* download_failed = "The update could not be downloaded. Retry later";
inline constexpr const char* install_failed = "The update could not be installed. Retry later";

inline constexpr const char* ready_body = "It installs the next time you quit or restart Corvanta.";

// The view is turned into a string first because `+` does not join a literal to a `string_view` in
// the C++20 library.
inline std::string ready_title(std::string_view version) { return "Corvanta " + std::string(version) + " is ready"; }

}  // namespace updates::text
