#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace worker {

// An identifier as one segment of a workspace API path. Identifiers come
// from the store and from the workspace's answers, so every byte but ASCII
// letters, digits, "-", "_" and "~" is percent-encoded: none can add a
// segment, a query or a fragment. None for the texts that no URL keeps as
// one segment ("", "." and "..", which the address rules drop or resolve).
std::optional<std::string> path_segment(std::string_view id);

// "/uploads/" and the session's segment, then `tail`; `Error::Network` for a
// session that the workspace named with a text no path can carry.
model::Result<std::string> upload_path(std::string_view session, std::string_view tail = "");

}  // namespace worker
