#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/updates/version.h"

namespace updates {

// The version that a signature's trusted comment names: its one field
// "version:<version>", fields being separated by tabs or blanks (as in
// "timestamp:1700000000\tversion:0.1.12"). None when no field, or more than
// one, names a version.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Why a package whose signature verified under `trusted_comment` must not
// replace the running program, or none when it may: its signed version must
// be the very version the feed offers, and newer than the running one. A
// signature carries no version of its own, so without this an older signed
// package offered under a newer number would be installed.
std::optional<std::string> version_refusal(std::string_view trusted_comment, std::string_view offered,
                                           const Version& running);

}  // namespace updates
