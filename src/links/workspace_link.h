#pragma once

#include <string>
#include <string_view>

#include "model/result.h"

namespace links {

// Checks an address the page wants opened in the browser: it must lie under
// the signed-in workspace's `origin` and carry no user name or password.
// Answers the address as re-serialised from what was checked, which is what
// must be opened.
model::Result<std::string> workspace_link(std::string_view origin, std::string_view address);

}  // namespace links
