#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace model {

// One writer and one reader per record, shared by the store, the snapshot and
// every other place a record crosses a boundary.
//
// `to_json` writes compact JSON with the fields in declaration order; it fails
// with `Error::json` only for a path (or a text) that is not valid UTF-8.
// `from_json` reads JSON text strictly (a member given twice, trailing text,
// a negative, fractional or too-wide number all fail) and reports a failure as
// `Error::json` whose cause is the reader's message.
// `from_json_value` reads a value the window shell has already parsed (a
// command argument) by the same rules.
// `read_written_form` tells whether `text` is exactly what `to_json` writes
// for the record that `from_json` reads from it, so that the text can stand
// for the record as it is; `record` (unless null) then gets that record.
// Text written by an older version of a writer, or by hand, is not.
//
// Provided for Destination, Account, std::optional<Account>, Settings,
// WatchedFolder, QueueItem, EditSession, WatchedFile, std::string,
// std::filesystem::path and bool. The toolkit behind them, for further
// records, is model/json_codec.h.
template <typename T>
Result<std::string> to_json(const T& record);
template <typename T>
Result<T> from_json(std::string_view text);
template <typename T>
Result<T> from_json_value(const nlohmann::json& value);
template <typename T>
bool read_written_form(std::string_view text, T* record);

}  // namespace model
