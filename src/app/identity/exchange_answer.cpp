#include "app/identity/exchange_answer.h"

#include "model/record_json.h"

namespace identity {
namespace {

const model::JsonRecord<Exchange> exchange_schema("Exchange", {
    model::json_field<&Exchange::token>("token"),
    model::json_field<&Exchange::account>("account"),
});

}  // namespace

model::Result<Exchange> read_exchange(std::string_view body) {
  auto value = model::parse_json(body);
  if (!value) return std::move(value).error();
  return exchange_schema.read(*value);
}

}  // namespace identity
