// The workspace's answers about an upload: the session record read from any
// body, and any unsuccessful status with any body mapped to an error whose
// texts can be shown and logged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/worker/upload_records.h"
#include "check.h"
#include "model/error.h"
#include "model/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

  const model::Error error = model::Error::from_api_response(status, body);
  FUZZ_REQUIRE(!error.text().empty());
  (void)error.debug();

  auto envelope = model::from_json<worker::Envelope>(body);
  if (envelope) {
    const worker::Transport& transport = envelope->data.transport;
    for (std::size_t index = 0; index <= transport.parts.size(); ++index) (void)transport.part_address(index);
  }
  return 0;
}
