#pragma once

#include <string>
#include <string_view>

#include "model/result.h"
#include "url/url.h"

namespace network {

// The workspace origin of an address the user typed: an https URL with
// nothing after the host but "/", returned as "https://host[:port]".
// `Error::Invalid` "Enter a valid workspace URL" when it is no URL,
// "Use the HTTPS address of your workspace" when it is not such an origin.
model::Result<std::string> origin(std::string_view typed);

// An object-storage address that the workspace handed out: https, a host
// strictly under the storage domain of this build, no user information and
// no fragment; a query, path and port are allowed. `Error::Invalid`
// "The upload address is invalid" otherwise. Send its `href()`.
model::Result<url::Url> storage_url(std::string_view text);

}  // namespace network
