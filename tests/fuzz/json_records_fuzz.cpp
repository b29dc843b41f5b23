// Every stored or exchanged record read from arbitrary text: reading never
// crashes, what was read writes back to text that reads as the same record,
// and the exact reader of the written form takes a text exactly when the
// full reader reads it and the writer writes it back unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.h"
#include "model/json.h"
#include "model/json_codec.h"
#include "model/record_json.h"
#include "model/watched_folder.h"

namespace {

template <typename T>
void judged_like_the_full_reader(std::string_view text) {
  T exact{};
  const bool taken = model::read_written_form(text, &exact);
  std::optional<T> full;
  bool written_again = false;
  if (auto value = model::parse_json(text)) {
    if (auto read = model::JsonCodec<T>::read(*value)) {
      auto again = model::to_json(*read);
      written_again = again.ok() && *again == text;
      full = std::move(*read);
    }
  }
  FUZZ_REQUIRE(taken == written_again);
  if (taken) FUZZ_REQUIRE(exact == *full);
}

template <typename T>
void round_trip(std::string_view text) {
  judged_like_the_full_reader<T>(text);
  auto record = model::from_json<T>(text);
  if (!record) {
    FUZZ_REQUIRE(record.error().is(model::Error::Kind::Json));
    return;
  }
  auto written = model::to_json(*record);
  if (!written) return;  // a path that is no UTF-8 is refused on the way out
  auto again = model::from_json<T>(*written);
  FUZZ_REQUIRE(again.ok());
  FUZZ_REQUIRE(*again == *record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<model::Destination>(text);
  round_trip<model::Account>(text);
  round_trip<std::optional<model::Account>>(text);
  round_trip<model::Settings>(text);
  round_trip<model::WatchedFolder>(text);
  round_trip<model::QueueItem>(text);
  round_trip<model::EditSession>(text);
  round_trip<model::WatchedFile>(text);
  return 0;
}
