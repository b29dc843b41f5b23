/*
 * Starts WebKitWebDriver as a child process on a loopback port and speaks the W3C WebDriver
 * protocol to it with blocking curl requests. The constructor picks a port, waits until the driver
 * answers its status address, then opens a session, whose id goes into the path of the later
 * commands. Commands go through `call`, which turns a bad answer into an exception carrying the
 * driver's text; the status poll and the session's end use `http` directly, because a failure
 * there must not throw. The session has to end before the driver process is stopped, which the
 * order in the destructor ensures.
 */
#include "testbed/web_driver.h"

#include "app/app/process.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testbed {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The W3C name of an element reference.
constexpr const char* element_key = "element-6066-11e4-a52e-4f735466cecf";

// A port of 127.0.0.1 that was free a moment ago.
int free_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes the kernel choose a free one on bind;
  // getsockname then reads back which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(probe);
  return ntohs(address.sin_port);
}

// Curl hands over the body in pieces, so they are appended. Returning anything but the full byte
// count would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

struct Answer {
  long status = 0;  // 0: no connection
  std::string body;
};

// Does not throw on a failed transfer: a refused connection or a timeout leaves `status` at 0, and
// `body` holds whatever arrived before.
Answer http(const char* method, const std::string& url, const std::string& body, std::chrono::seconds timeout) {
  Answer answer;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  // Keeps a proxy set in the environment from getting the loopback requests.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Curl does not copy the body, so `body` must live until the transfer is done. A GET skips this,
  // as the option would give it a body.
  if (std::string_view(method) != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

}  // namespace

// The driver with its output (and the program's, which it passes on) in a
// file, so that a full pipe never stalls either.
class DriverProcess {
 public:
  DriverProcess(int port, const std::map<std::string, std::string>& environment) {
    char name[] = "/tmp/corvanta-webdriver-XXXXXX";
    const int log = mkstemp(name);
    if (log < 0) throw std::runtime_error("no log file for the driver");
    log_ = name;
    try {
      pid_ = app_test::spawn({"/usr/bin/WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(port)},
                             environment, log);
    } catch (const std::runtime_error&) {
      // The destructor does not run when the constructor throws, so the descriptor and the file
      // are released here.
      close(log);
      std::remove(log_.c_str());
      throw std::runtime_error("cannot start WebKitWebDriver (package webkit2gtk-driver)");
    }
    close(log);
  }
  ~DriverProcess() {
    // A driver that was already reaped must not be signalled, since its process id may belong to
    // another process by now.
    if (running()) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(log_.c_str());
  }
  bool running() {
    // A child can be reaped once; a second waitpid would fail and look like a running driver, so
    // `exited_` remembers the result.
    if (!exited_ && waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  std::string output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string log_;
};

}  // namespace testbed

namespace testbed {

WebDriver::WebDriver(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, const std::string& browser_name) {
  // A port found free may be taken before the driver binds it; the driver
  // then leaves, and another port is tried.
  for (int attempt = 1;; ++attempt) {
    port_ = free_port();
    driver_ = std::make_unique<DriverProcess>(port_, environment);
    if (listening()) break;
    // Two failed attempts are retried and the third throws, while `driver_` still holds the log
    // that the message quotes.
    if (attempt == 3) throw std::runtime_error("WebKitWebDriver never answered: " + driver_output());
  }
  const json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", browser_name}, {"webkitgtk:browserOptions", {{"binary", program}, {"args", arguments}}}}}}}};
  // This request starts the program. If it throws, the destructor of WebDriver does not run, but
  // the member `driver_` is still destroyed and stops the driver.
  session_ = call("POST", "/session", capabilities).at("sessionId").get<std::string>();
}

bool WebDriver::listening() {
  // The guard only stops a driver that never listens.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (http("GET", "http://127.0.0.1:" + std::to_string(port_) + "/status", "", 2s).status != 200) {
    // A driver that has left, for instance because its port was taken, ends the wait at once
    // instead of after 20 seconds.
    if (!driver_->running() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

WebDriver::~WebDriver() {
  try {
    end();
  } catch (const std::exception&) {
    // The driver is stopped below either way.
  }
}

void WebDriver::end() {
  if (session_.empty()) return;
  // The id is cleared before the request, so a second call, such as the destructor's after an
  // explicit `end`, does nothing.
  const std::string session = std::exchange(session_, "");
  http("DELETE", "http://127.0.0.1:" + std::to_string(port_) + "/session/" + session, "", 20s);
}

json WebDriver::call(const char* method, const std::string& path, const json& body) {
  const Answer answer = http(method, "http://127.0.0.1:" + std::to_string(port_) + path,
                             body.is_null() ? std::string("{}") : body.dump(), 60s);
  json value;
  try {
    // Successes and errors alike carry their content under "value". An empty body, as after a
    // failed connection, does not parse and is reported with HTTP 0.
    value = json::parse(answer.body).at("value");
  } catch (const json::exception&) {
    throw std::runtime_error(std::string(method) + " " + path + ": HTTP " + std::to_string(answer.status) + " " +
                             answer.body);
  }
  if (answer.status != 200) {
    throw std::runtime_error(std::string(method) + " " + path + ": " + value.dump() + "\n" + driver_output());
  }
  return value;
}

json WebDriver::run(const std::string& script, const json& args) {
  return call("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
}

std::optional<json> WebDriver::wait_for(const std::string& script, const json& args, std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (true) {
    json value = run(script, args);
    // Just null and false mean "not yet"; 0, an empty string or an empty array ends the wait. An
    // exception from the script is not retried.
    if (!value.is_null() && value != false) return value;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

std::string WebDriver::find(const std::string& css) {
  return call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}})
      .at(element_key)
      .get<std::string>();
}

void WebDriver::click(const std::string& element) {
  // An object with this one key stands for an element, and the driver hands the script the real
  // DOM node in its place.
  const json reference = json::array({{{element_key, element}}});
  const std::string where = "const r = arguments[0].getBoundingClientRect(); return [r.x, r.y, r.width, r.height];";
  // Two looks 50 ms apart must agree; the guard only stops a hung page.
  json last = run(where, reference);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (true) {
    std::this_thread::sleep_for(50ms);
    json now = run(where, reference);
    if (now == last) break;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the element never stopped moving");
    // The next look is compared with this one and not with the first, so an element may move far
    // as long as it comes to rest.
    last = std::move(now);
  }
  call("POST", "/session/" + session_ + "/element/" + element + "/click", json::object());
}

void WebDriver::type(const std::string& element, const std::string& text) {
  call("POST", "/session/" + session_ + "/element/" + element + "/value", {{"text", text}});
}

void WebDriver::clear(const std::string& element) {
  call("POST", "/session/" + session_ + "/element/" + element + "/clear", json::object());
}

std::string WebDriver::driver_output() const { return driver_->output(); }

}  // namespace testbed
