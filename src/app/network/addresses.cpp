/*
 * Checks the two kinds of address the program sends to, the workspace typed by the user and the
 * upload address, and refuses those outside a narrow https form.
 */
#include "app/network/addresses.h"

#include "config/build_settings.h"

namespace network {
namespace {

// The at sign is checked as well because the user name and password can both be empty around it.
bool has_user_information(const url::Url& address) {
  return address.at_sign || !address.username.empty() || !address.password.empty();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

model::Result<std::string> origin(std::string_view typed) {
  auto address = url::parse(typed);
  if (!address) return model::Error::invalid("Enter a valid workspace URL");
  if (address->scheme != "https" || !address->host || has_user_information(*address) || address->query ||
      address->fragment || address->path != "/") {
    return model::Error::invalid("Use the HTTPS address of your workspace");
  }
  return address->origin();
}

model::Result<url::Url> storage_url(std::string_view text) {
  // The leading dot ties the match to a whole label: for a domain "example.com", "a.example.com"
  // fits and "badexample.com" does not.
  static const std::string under_domain = "." + lower(config::storage_domain);
  auto address = url::parse(text);
  if (!address || address->scheme != "https" || !address->host || !address->host->ends_with(under_domain) ||
      address->host->size() == under_domain.size() || has_user_information(*address) || address->fragment) {
    return model::Error::invalid("The upload address is invalid");
  }
  return std::move(*address);
}

}  // namespace network
