#include "app/identity/identity.h"

#include <nlohmann/json.hpp>

#include "app/identity/exchange_answer.h"
#include "app/identity/proof_key.h"
#include "app/identity/sign_in_link.h"
#include "app/network/addresses.h"
#include "app/network/client.h"
#include "app/network/credential.h"
#include "app/network/log_out.h"
#include "model/uuid.h"

namespace identity {
namespace {

constexpr const char* device_name = "Linux";

// POSTs the exchange to the origin the attempt was started for; no bearer
// token, and an unsuccessful status is only that status. Answers the body
// of a successful one.
model::Result<std::string> request_exchange(const std::string& origin, const nlohmann::json& body) {
  auto http = network::client();
  if (!http) return std::move(http).error();
  auto address = url::parse(origin + "/api/v1/auth/desktop/exchange");
  if (!address) return model::Error::network("the exchange address does not parse");
  if (auto targeted = http->target(*address); !targeted) return std::move(targeted).error();

  std::string encoded;
  try {
    encoded = body.dump();
  } catch (const nlohmann::json::exception&) {
    return model::Error::network("the exchange body cannot be written as JSON");
  }
  auto answer = http->send(network::Method::Post, {"Accept: application/json", "Content-Type: application/json"},
                           encoded);
  if (!answer) return std::move(answer).error();
  if (answer->status < 200 || answer->status > 299) return model::Error::api(answer->status);
  return std::move(answer->body);
}

// `failure` with one more cause for the failure log. Only the two kinds
// that a sign-in fails with once its token was issued occur here.
model::Error with_cause(model::Error failure, std::string cause) {
  if (failure.message() != nullptr) {
    // An `Error::Invalid` carries at most the one cause it was given.
    std::string causes = failure.causes().empty() ? std::string() : failure.causes().front() + "; ";
    return model::Error::invalid(failure.message(), causes + cause);
  }
  if (!failure.is(model::Error::Kind::Network) || failure.causes().empty()) return failure;
  std::vector<std::string> deeper(failure.causes().begin() + 1, failure.causes().end());
  deeper.push_back(std::move(cause));
  return model::Error::network(failure.causes().front(), std::move(deeper));
}

// A token issued to a sign-in that then fails stays valid at the workspace
// with nobody holding it: the workspace at `origin` is told that this device
// is done with it. The sign-in still fails with `failure`; a token that could
// not be given back is named among its causes for the failure log.
model::Error give_back(const std::string& origin, std::string_view token, model::Error failure) {
  model::Account issuer;
  issuer.origin = origin;
  auto given = network::log_out(issuer, token);
  if (given) return failure;
  return with_cause(std::move(failure), "the issued token could not be given back: " + given.error().debug());
}

}  // namespace

model::Status begin(const Context& context, std::string_view typed) {
  auto origin = network::origin(typed);
  if (!origin) return std::move(origin).error();
  Attempt attempt{.state = new_secret(), .code_verifier = new_secret(), .origin = *origin, .started = context.now()};
  std::string page =
      *origin + "/desktop/connect?state=" + attempt.state + "&code_challenge=" + code_challenge(attempt.code_verifier);
  context.pending.replace(std::move(attempt));
  if (!context.opener.open(page)) return model::Error::invalid("The sign-in page could not open");
  return {};
}

model::Status exchange(const Context& context, std::string_view link) {
  auto values = read_sign_in_link(link);
  if (!values) return std::move(values).error();
  auto attempt = context.pending.take(values->state, context.now());
  if (!attempt) return std::move(attempt).error();

  auto device = device_id(context.store);
  if (!device) return std::move(device).error();
  nlohmann::json body = {
      {"code", values->code},
      {"code_verifier", attempt->code_verifier},
      {"device_id", *device},
      {"device_name", device_name},
  };
  auto answer = request_exchange(attempt->origin, body);
  if (!answer) return std::move(answer).error();
  auto exchanged = read_exchange(*answer);
  if (!exchanged) {
    // The rest of the answer may be refused while its token was issued all
    // the same.
    if (auto token = issued_token(*answer)) return give_back(attempt->origin, *token, std::move(exchanged).error());
    return std::move(exchanged).error();
  }
  if (!network::sendable_token(exchanged->token)) {
    return model::Error::network("the exchange answer's token cannot be sent in a header");
  }

  // Everything keyed by the account follows the address typed at sign-in.
  model::Account account = std::move(exchanged->account);
  account.origin = attempt->origin;
  auto entry = network::credential(account);
  if (!entry) return give_back(account.origin, exchanged->token, std::move(entry).error());
  bool kept = false;
  auto made = context.set_account(account, [&]() -> model::Status {
    if (auto saved = entry->set_password(exchanged->token); !saved) {
      return model::Error::invalid("Your secure credential store could not save the sign-in", saved.error().debug());
    }
    kept = true;
    return context.store.set("active_account", std::optional<model::Account>(account));
  });
  // Given back outside the sign-in's turn: a sign-out need not wait on it.
  if (!made && !kept) return give_back(account.origin, exchanged->token, std::move(made).error());
  if (!made) return std::move(made).error();
  context.emit_changed();
  context.show();
  return {};
}

void complete_sign_in(const Context& context, std::string_view link) {
  auto done = exchange(context, link);
  if (done) return;
  context.log_failure("sign-in", done.error());
  context.emit_sign_in_failed(done.error().text());
}

model::Result<std::string> device_id(const store::Store& store) {
  // Two first sign-ins at once must not each name the installation.
  return store.setting_or_add<std::string>("device_id", model::new_uuid());
}

}  // namespace identity
