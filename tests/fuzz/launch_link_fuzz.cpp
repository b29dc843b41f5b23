// What a second launch hands over through the single-instance socket, and
// the sign-in link it may carry: a message decodes to a launch that encodes
// back to the same message, and a link is either refused with one of its two
// texts or yields its code and state.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/app/handlers.h"
#include "app/identity/sign_in_link.h"
#include "check.h"
#include "platform/single_instance/guard.h"

namespace {

void check_link(std::string_view text) {
  auto values = identity::read_sign_in_link(text);
  if (values) return;
  FUZZ_REQUIRE(values.error().is(model::Error::Kind::Invalid));
  const char* message = values.error().message();
  FUZZ_REQUIRE(std::strcmp(message, "Start sign-in from the desktop app") == 0 ||
               std::strcmp(message, "Start sign-in again") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  check_link(message);
  if (auto launch = platform::single_instance::decode(message)) {
    FUZZ_REQUIRE(platform::single_instance::encode(*launch) == message);
    for (const auto& argument : launch->arguments) {
      if (app::is_program_link(argument)) check_link(argument);
    }
  }
  return 0;
}
