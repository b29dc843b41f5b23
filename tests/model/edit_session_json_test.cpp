#include <gtest/gtest.h>

#include "model/edit_session.h"
#include "model/json.h"
#include "support/json_cases.h"

using model::EditSession;
using model::EditState;
using test_support::json_failure;
using test_support::replaced;

namespace {

EditSession opening() {
  EditSession session;
  session.id = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
  session.account = "acct";
  session.file_uuid = "f";
  session.file_name = "Return 2024.xlsx";
  session.local_path = "/data/editing/acct/3f2a1b0c9d8e/Return 2024.xlsx";
  session.base_version = 3;
  session.copy_to = {"c", "Acme", "d", "Returns", "folder", {}, {}, {}, {}};
  return session;
}

const std::string opening_text =
    R"({"id":"3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c","account":"acct","file_uuid":"f",)"
    R"("file_name":"Return 2024.xlsx","local_path":"/data/editing/acct/3f2a1b0c9d8e/Return 2024.xlsx",)"
    R"("base_version":3,"synced_checksum":"","state":"opening","pending_item":null,"saved_version":null,)"
    R"("saved_at":null,"closing":false,"copy_to":{"client_uuid":"c","client_name":"Acme","folder_uuid":"d",)"
    R"("folder_name":"Returns","destination":"folder"}})";

TEST(EditSessionJsonTest, WritesEveryFieldInOrder) {
  EXPECT_EQ(*model::to_json(opening()), opening_text);
  EXPECT_EQ(*model::from_json<EditSession>(opening_text), opening());

  EditSession saved = opening();
  saved.state = EditState::Conflict;
  saved.synced_checksum = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  saved.pending_item = "item";
  saved.saved_version = 4294967295u;
  saved.saved_at = 1700000000;
  saved.closing = true;
  auto text = model::to_json(saved);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find(R"("state":"conflict","pending_item":"item","saved_version":4294967295,)"
                       R"("saved_at":1700000000,"closing":true,)"),
            std::string::npos);
  EXPECT_EQ(*model::from_json<EditSession>(*text), saved);
}

TEST(EditSessionJsonTest, ReaderFollowsTheRecordRules) {
  auto edited = [](std::string_view from, std::string_view to) { return replaced(opening_text, from, to); };
  test_support::expect_json_reads<EditSession>({
      {edited(R"("pending_item":null,"saved_version":null,"saved_at":null,)", ""), ""},
      {edited(R"("closing":false,)", ""), "missing field `closing`"},
      {edited(R"("synced_checksum":"",)", ""), "missing field `synced_checksum`"},
      {edited(R"("id":"3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c","account":"acct",)", ""), "missing field `id`"},
      {edited(R"("closing":false)", R"("closing":null)"), "invalid type: null, expected a boolean"},
      {edited(R"("saved_version":null)", R"("saved_version":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {edited(R"("base_version":3)", R"("base_version":3,"base_version":3)"), "duplicate field `base_version`"},
      {edited(R"("state":"opening")", R"("state":"Editing")"),
       "unknown variant `Editing`, expected one of `opening`, `editing`, `saving`, `conflict`, `failed`"},
      {edited(R"("state":"opening")", R"("state":"saving","note":{"x":[1]})"), ""},
      {edited(R"("copy_to":{"client_uuid":"c",)", R"("copy_to":{)"), "missing field `client_uuid`"},
      {"null", "invalid type: null, expected struct EditSession"},
  });
}

TEST(EditSessionJsonTest, ALocalPathThatIsNotUtf8FailsTheWrite) {
  EditSession session = opening();
  session.local_path = "/data/editing/\xc3(.xlsx";
  EXPECT_EQ(json_failure(model::to_json(session)), "path contains invalid UTF-8 characters");
}

}  // namespace
