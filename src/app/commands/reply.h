#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/error.h"

namespace commands {

// The one answer to a command: on success the value as compact JSON text
// (records keep their own writers' field order, so a reply can carry text a
// writer already produced), else the failure text the page's call is
// rejected with.
class Reply {
 public:
  static Reply null() { return Reply(true, "null"); }
  // `value` dumped compactly (objects in nlohmann's key order).
  static Reply value(const nlohmann::json& value) { return Reply(true, value.dump()); }
  // Compact JSON text written elsewhere; taken as it is.
  static Reply written(std::string json) { return Reply(true, std::move(json)); }
  static Reply failure(std::string text) { return Reply(false, std::move(text)); }
  // The display text of `error` (see `message`).
  static Reply error(const model::Error& error);

  bool ok() const { return ok_; }
  // The JSON text of a success, or the failure text.
  const std::string& text() const& { return text_; }
  std::string&& text() && { return std::move(text_); }

  bool operator==(const Reply&) const = default;

 private:
  Reply(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}

  bool ok_;
  std::string text_;
};

}  // namespace commands
