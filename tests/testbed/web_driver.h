#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testbed {

class DriverProcess;

// A WebDriver session of Debian's WebKitWebDriver on 127.0.0.1, over plain
// HTTP. The driver starts `program` with `arguments` (and the environment
// of this process changed by `environment`) and drives its window; the
// program must allow automation with `browser_name` (see config.h).
// Failures throw std::runtime_error with the driver's answer.
class WebDriver {
 public:
  WebDriver(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::string& browser_name);
  // Ends the session (the program quits) and the driver.
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Runs `script` (a function body; `arguments` holds `args`) in the page
  // and gives what it returns.
  nlohmann::json run(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
  // Runs `script` every 50 ms until it returns something other than null or
  // false, and gives that; none when `guard` passed first.
  std::optional<nlohmann::json> wait_for(const std::string& script, const nlohmann::json& args = nlohmann::json::array(),
                                         std::chrono::milliseconds guard = std::chrono::seconds(60));

  // The first element matching a CSS selector; throws when there is none.
  std::string find(const std::string& css);
  // Clicks as a user would (the element scrolled into view, a real pointer
  // event), once the element has stopped moving: a click aimed at a button
  // that an animation or a list above it is still moving would land
  // elsewhere. Throws when it never settles.
  void click(const std::string& element);
  // Types into an input as a user would.
  void type(const std::string& element, const std::string& text);
  // Empties an input.
  void clear(const std::string& element);
  // Ends the session now: the program quits as its menu's Quit does.
  void end();

  // What the driver and the program it started wrote so far.
  std::string driver_output() const;

 private:
  nlohmann::json call(const char* method, const std::string& path, const nlohmann::json& body = nullptr);

  int port_ = 0;
  std::unique_ptr<DriverProcess> driver_;
  std::string session_;
};

}  // namespace testbed
