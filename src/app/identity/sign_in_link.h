#pragma once

#include <string>
#include <string_view>

#include "model/result.h"

namespace identity {

// What a sign-in link carries back from the browser.
struct LinkValues {
  std::string code;
  std::string state;
};

// Reads "corvanta-desktop://login/exchange?code=...&state=..." exactly: the
// host and path compared as written, no user information, no fragment, and
// exactly two form-encoded pairs. `Error::Invalid` "Start sign-in from the
// desktop app" when the link is not of that form, "Start sign-in again" when
// `code` or `state` is missing.
model::Result<LinkValues> read_sign_in_link(std::string_view text);

}  // namespace identity
