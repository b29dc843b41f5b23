#pragma once

#include <string>

#include <gtest/gtest.h>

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

}  // namespace test_support
