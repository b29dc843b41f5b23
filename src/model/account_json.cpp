#include "model/record_json.h"

namespace model {
namespace {

// The workspace need not send `origin`; sign-in sets it.
const JsonRecord<Account> account_schema("Account", {
    json_field<&Account::origin>("origin").or_default(),
    json_field<&Account::user_uuid>("user_uuid"),
    json_field<&Account::tenant_id>("tenant_id"),
    json_field<&Account::name>("name"),
    json_field<&Account::workspace_name>("workspace_name"),
});

}  // namespace

void JsonCodec<Account>::write(JsonWriter& writer, const Account& value) { account_schema.write(writer, value); }
Result<Account> JsonCodec<Account>::read(const JsonValue& value) { return account_schema.read(value); }
bool JsonCodec<Account>::read_exact(JsonExactReader& in, Account* out) { return account_schema.read_exact(in, out); }

MODEL_JSON_INSTANTIATE(Account)
// The setting "active_account": null while nobody is signed in.
MODEL_JSON_INSTANTIATE(std::optional<Account>)

}  // namespace model
