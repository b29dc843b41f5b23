/*
 * Tests the text formats that cross between the web page and the program: JSON command messages
 * coming in, event scripts going out, and the URI lists of dropped files. Malformed or too deeply
 * nested messages have to come back empty, while event payloads with awkward text still have to
 * yield a usable script. The functions are called directly, so no window is needed.
 */
#include "platform/webview/bridge.h"
#include "platform/webview/window.h"

#include <gtest/gtest.h>

namespace {

using platform::webview::event_script;
using platform::webview::paths_of_uri_list;
using platform::webview::read_command_message;

TEST(CommandMessageTest, ReadsCommandAndArguments) {
  auto message = read_command_message(R"({"command":"retry","args":{"id":"7"}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "retry");
  EXPECT_EQ(message->args, nlohmann::json({{"id", "7"}}));

  auto without_args = read_command_message(R"({"command":"snapshot"})");
  ASSERT_TRUE(without_args);
  // Missing arguments become an empty object, so a command does not have to tell absent from
  // empty.
  EXPECT_EQ(without_args->args, nlohmann::json::object());

  // Arguments that are not an object still pass; the command decides.
  auto odd_args = read_command_message(R"({"command":"cancel","args":[1]})");
  ASSERT_TRUE(odd_args);
  EXPECT_EQ(odd_args->args, nlohmann::json::array({1}));
}

TEST(CommandMessageTest, RefusesMalformedMessages) {
  for (const char* text : {"", "not json", "[]", R"("snapshot")", R"({"args":{}})", R"({"command":5})",
                           R"({"command":null})", R"({"command":"a"} trailing)"}) {
    EXPECT_FALSE(read_command_message(text)) << text;
  }
}

// A message whose arguments are `depth` arrays inside one another.
std::string nested_message(std::size_t depth) {
  return R"({"command":"retry","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(CommandMessageTest, NestingIsBoundLikeEveryOtherJsonRead) {
  // The message's own object is the first level.
  EXPECT_TRUE(read_command_message(nested_message(127)));
  // With the message's own object, 127 arrays make 128 levels and pass; 128 arrays make 129 and
  // are refused.
  EXPECT_FALSE(read_command_message(nested_message(128)));
  // Deep enough to exhaust the stack if it were copied.
  EXPECT_FALSE(read_command_message(nested_message(200'000)));
  // The same limit for objects: 200,000 are opened around the value 1 and closed again, plus one
  // brace for the message, so only the depth can be the reason for refusal.
  std::string deep_objects = R"({"command":"retry","args":)";
  for (int i = 0; i < 200'000; ++i) deep_objects += R"({"a":)";
  deep_objects += "1" + std::string(200'000, '}') + "}";
  EXPECT_FALSE(read_command_message(deep_objects));
}

TEST(EventScriptTest, CarriesOnlyAsciiJsonAroundFixedText) {
  // Quotes, a closing parenthesis, a script end tag and U+2028 could each break out of a script
  // literal if copied in raw.
  const nlohmann::json payload = "end\"); alert(1); (\" \u2028 </script> é";
  const std::string script = event_script("desktop:sign-in-failed", payload);
  const std::string prefix = "window.__corvantaDispatch && window.__corvantaDispatch(";
  const std::string suffix = ");";
  ASSERT_EQ(script.rfind(prefix, 0), 0u);
  ASSERT_EQ(script.substr(script.size() - suffix.size()), suffix);
  // Read as unsigned char because a signed char would turn bytes from 0x80 up into negative
  // numbers, which pass the comparison.
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << "non-ASCII byte in the script";
  // Cuts off the fixed text at both ends and compares parsed values, so any valid escaping is
  // accepted.
  const auto json = nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
  EXPECT_EQ(json, nlohmann::json({{"event", "desktop:sign-in-failed"}, {"payload", payload}}));
}

TEST(EventScriptTest, InvalidUtf8IsReplacedNotThrown) {
  // nlohmann's default dump throws on invalid UTF-8; here the bad byte has to become U+FFFD,
  // written as an ASCII escape.
  const std::string script = event_script("desktop:changed", std::string("bad \xff byte"));
  EXPECT_NE(script.find("\\ufffd"), std::string::npos);
}

TEST(UriListTest, KeepsLocalFilePathsOnce) {
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/ana/Client%20Returns/2023.pdf\r\n"
      "https://example.test/remote.pdf\r\n"
      "file:///home/ana/notes.txt\r\n"
      "file:///home/ana/notes.txt\r\n";
  // The comment line, the https address and the repeat are dropped, %20 is decoded, and the order
  // of first appearance is kept.
  EXPECT_EQ(paths_of_uri_list(list),
            (std::vector<std::string>{"/home/ana/Client Returns/2023.pdf", "/home/ana/notes.txt"}));
  EXPECT_TRUE(paths_of_uri_list("").empty());
  // A file URI that names another host is not a local path.
  EXPECT_TRUE(paths_of_uri_list("file://otherhost/share/a.pdf\r\n").empty());
}

}  // namespace

namespace {

TEST(UriListTest, LeavesOutPathsThatAreNotUtf8) {
  // Latin-1 "é" as one byte: no JSON text carries it back unchanged.
  const std::string list =
      "file:///home/ana/caf%E9.pdf\r\n"
      "file:///home/ana/caf%C3%A9.pdf\r\n";
  // %C3%A9 decodes to valid UTF-8 and stays; the lone byte from %E9 does not, and only that entry
  // is dropped.
  EXPECT_EQ(paths_of_uri_list(list), (std::vector<std::string>{"/home/ana/caf\xC3\xA9.pdf"}));
}

}  // namespace
