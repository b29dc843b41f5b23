/*
 * Takes a sign-in link apart and returns its code and state, refusing a link whose address or
 * number of query pairs differs from the expected form.
 */
#include "app/identity/sign_in_link.h"

#include <optional>

#include "config/identity.h"
#include "url/form.h"
#include "url/url.h"

namespace identity {

model::Result<LinkValues> read_sign_in_link(std::string_view text) {
  const auto not_ours = [] { return model::Error::invalid("Start sign-in from the desktop app"); };
  auto link = url::parse(text);
  if (!link) return not_ours();
  if (link->scheme != config::deep_link_scheme || link->host != "login" || link->path != "/exchange" ||
      !link->username.empty() || !link->password.empty() || link->fragment) {
    return not_ours();
  }
  auto pairs = url::form_pairs(link->query.value_or(""));
  if (pairs.size() != 2) return not_ours();

  std::optional<std::string> code, state;
  for (auto& [name, value] : pairs) {
    // The first value of a name wins. With exactly two pairs, a repeated `code` leaves `state`
    // unset, and so ends in "Start sign-in again".
    if (name == "code" && !code) code = std::move(value);
    if (name == "state" && !state) state = std::move(value);
  }
  if (!code || !state) return model::Error::invalid("Start sign-in again");
  return LinkValues{std::move(*code), std::move(*state)};
}

}  // namespace identity
