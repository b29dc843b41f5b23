/*
 * Parses an address, checks its origin and credentials, and answers the parser's serialisation of
 * it.
 */
#include "links/workspace_link.h"

#include "url/url.h"

namespace links {

model::Result<std::string> workspace_link(std::string_view origin, std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return model::Error::invalid("This link is unavailable");
  // Compares exact text, so `origin` must be spelled as the parser gives it.
  if (parsed->origin() != origin || !parsed->username.empty() || !parsed->password.empty()) {
    return model::Error::invalid("This link is outside your workspace");
  }
  return parsed->href();
}

}  // namespace links
