#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/result.h"

// What a workspace answer may carry where it reaches the page or the store.
// `answer_limit` keeps the transfer's memory flat, but a valid answer well
// under it can still hold a list of a quarter of a million rows, which the
// page draws whole, or a name of megabytes, which the store keeps and hands
// to the page at every start. Each bound lies far above what a real answer
// holds, so only a hostile or broken server reaches one.
namespace network {

// Items of one array: far more than one page of a workspace list holds.
inline constexpr std::size_t answer_items_limit = 1'000;
// Values in one answer, containers included: lists nested in lists (Jobs,
// their requests, their items) must not multiply past what the page can
// hold, while a full page of a thousand rows of a dozen members fits.
inline constexpr std::size_t answer_values_limit = 100'000;
// Code points of a text that the program keeps or shows as a name or an
// identifier (an account's texts, an upload's id, a file's name).
inline constexpr std::size_t answer_text_limit = 1'024;
// Code points of an address of a workspace page that the program keeps (a
// file's `web_url`): such addresses carry paths and queries of their own.
inline constexpr std::size_t answer_address_limit = 8'192;

// Each is refused as the transfer refuses an answer past `answer_limit`:
// `Error::Network`, shown as the connection text, whose cause names the limit
// for the failure log.

// A text kept or shown as a name or an identifier.
model::Status check_answer_text(std::string_view text);
// An address of a workspace page that the program keeps.
model::Status check_answer_address(std::string_view text);

// A 2xx body read as a free value for the page: JSON nested no deeper than
// any JSON read, with no array longer than `answer_items_limit`, no more
// than `answer_values_limit` values, and no identifier or name (a member
// "uuid", "name", or one ending in "_uuid", "_id" or "_name") longer than
// `answer_text_limit` nor address (a member "url" or ending in "_url")
// longer than `answer_address_limit`; other texts are bounded by the
// answer's size alone. The body is read once, in time linear
// in its length, and reading stops at the first bound passed.
model::Result<nlohmann::json> read_answer_value(std::string_view body);

}  // namespace network
