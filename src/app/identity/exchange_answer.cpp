#include "app/identity/exchange_answer.h"

#include "app/network/answer_bounds.h"
#include "model/json_value.h"
#include "model/record_json.h"

namespace identity {
namespace {

const model::JsonRecord<Exchange> exchange_schema("Exchange", {
    model::json_field<&Exchange::token>("token"),
    model::json_field<&Exchange::account>("account"),
});

// The reader's messages may quote the answer, token included: they stay out.
model::Error not_an_exchange() { return model::Error::network("the exchange answer is not a token and an account"); }

}  // namespace

model::Result<Exchange> read_exchange(std::string_view body) {
  auto value = model::parse_json(body);
  if (!value) return not_an_exchange();
  auto exchanged = exchange_schema.read(*value);
  if (!exchanged) return not_an_exchange();
  // The origin is not the answer's: sign-in puts the typed one in its place.
  const model::Account& account = exchanged->account;
  for (const std::string* text : {&account.user_uuid, &account.tenant_id, &account.name, &account.workspace_name}) {
    if (auto held = network::check_answer_text(*text); !held) return std::move(held).error();
  }
  return exchanged;
}

std::optional<std::string> issued_token(std::string_view body) {
  auto value = model::parse_json(body);
  if (!value || !value->is(model::JsonValue::Kind::Object)) return std::nullopt;
  for (const auto& member : value->members()) {
    if (member.name == "token" && member.value.is(model::JsonValue::Kind::String)) return member.value.text();
  }
  return std::nullopt;
}

}  // namespace identity
