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
// Code points of one text or member name: names, identifiers and the
// addresses of workspace pages.
inline constexpr std::size_t answer_text_limit = 1'024;
// Values in one answer, containers included: lists nested in lists (Jobs,
// their requests, their items) must not multiply past what the page can
// hold, while a full page of a thousand rows of a dozen members fits.
inline constexpr std::size_t answer_values_limit = 100'000;

// Each is refused as the transfer refuses an answer past `answer_limit`:
// `Error::Network`, shown as the connection text, whose cause names the limit
// for the failure log.

// A text that the program keeps or shows.
model::Status check_answer_text(std::string_view text);
// A value handed to the page: every array, text and member name, and the
// count of values.
model::Status check_answer_value(const nlohmann::json& value);

}  // namespace network
