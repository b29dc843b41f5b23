#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/json.h"
#include "model/result.h"

namespace test_support {

// The reader's message of a failed JSON read or write, or "" when it
// succeeded; a failure of another kind than `Json` is a test failure.
template <typename T>
std::string json_failure(const model::Result<T>& result) {
  if (result.ok()) return "";
  EXPECT_TRUE(result.error().is(model::Error::Kind::Json)) << result.error().debug();
  return result.error().causes().empty() ? "(no cause)" : result.error().causes().front();
}

struct JsonReadCase {
  std::string payload;
  std::string failure;  // "" when the read succeeds
};

// Reads each payload as a T and compares the outcome.
template <typename T>
void expect_json_reads(const std::vector<JsonReadCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(json_failure(model::from_json<T>(c.payload)), c.failure) << c.payload;
}

// `text` with the first `from` replaced by `to`; a `from` that is not there
// fails the test, so that a case cannot silently test the unchanged text.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from << " in " << text;
    return text;
  }
  return text.replace(at, from.size(), to);
}

}  // namespace test_support
