#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "model/error.h"

namespace commands {

// The one answer to a command: on success the value as compact JSON text
// (records keep their own writers' field order, so a reply can carry text a
// writer already produced), else the failure text the page's call is
// rejected with. Copies share the text: one answer of megabytes may serve
// many calls.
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
  const std::string& text() const { return *text_; }
  // The same text, shared rather than copied.
  const std::shared_ptr<const std::string>& shared_text() const { return text_; }

  bool operator==(const Reply& other) const { return ok_ == other.ok_ && *text_ == *other.text_; }

 private:
  Reply(bool ok, std::string text) : ok_(ok), text_(std::make_shared<const std::string>(std::move(text))) {}

  bool ok_;
  std::shared_ptr<const std::string> text_;
};

// Delivers the one reply to the page; may be called from any thread, once.
using Responder = std::function<void(Reply)>;

}  // namespace commands
