// What the page sends through its bridge: a command message is read or
// refused without ever exhausting the stack, one that is read holds the tree
// that nlohmann's parser builds and writes back to a message that reads the
// same, and a refusal names the command whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/webview/bridge.h"
#include "platform/webview/grants.h"

namespace {

std::string written(const platform::webview::CommandMessage& message) {
  const nlohmann::json whole{{"command", message.command}, {"args", message.args}};
  return whole.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void check_refusal(const std::string& command) {
  const std::string text = platform::webview::refusal_text(command);
  const std::string_view prefix = "Command ";
  const std::string_view suffix = " not allowed by ACL";
  FUZZ_REQUIRE(text.starts_with(prefix) && text.ends_with(suffix));
  FUZZ_REQUIRE(text.find('\0') == std::string::npos);
  const auto quoted = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  const auto name = nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
  FUZZ_REQUIRE(name.is_string());
  // A name read from a message is UTF-8, so nothing of it was replaced.
  FUZZ_REQUIRE(name.get<std::string>() == command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = platform::webview::read_command_message(text);
  if (!message) return 0;
  // The arguments are the tree that nlohmann's own parser builds.
  const auto plain = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_REQUIRE(!plain.is_discarded() && plain.value("args", nlohmann::json::object()) == message->args);

  const std::string once = written(*message);
  const auto again = platform::webview::read_command_message(once);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(again->command == message->command);
  FUZZ_REQUIRE(written(*again) == once);

  check_refusal(message->command);
  return 0;
}
