/*
 * Compile-time identity strings from which the context, the failure log and the per-user folder
 * paths are built.
 */
#pragma once

namespace config {

inline constexpr const char* product_name = "Corvanta";
inline constexpr const char* version = "0.1.11";
inline constexpr const char* identifier = "com.corvanta.desktop";
inline constexpr const char* deep_link_scheme = "corvanta-desktop";

}  // namespace config
