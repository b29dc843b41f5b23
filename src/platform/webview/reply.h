#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::webview {

// The one answer to a command the page sent. May be used from any thread;
// the answer is carried to the main thread. The first answer counts; a reply
// dropped unanswered fails the page's call rather than leaving it pending.
class Reply {
 public:
  struct Pending;
  explicit Reply(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}

  void value(const nlohmann::json& value) const;
  // A value already written as JSON text, passed on as it is.
  void written(std::string json) const;
  // The same, for a text that other answers may share: it is kept, not
  // copied.
  void written(std::shared_ptr<const std::string> json) const;
  void failure(const std::string& text) const;

 private:
  std::shared_ptr<Pending> pending_;
};

}  // namespace platform::webview
