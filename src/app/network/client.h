#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "model/result.h"
#include "url/url.h"

namespace network {

enum class Method { Get, Post, Patch, Put, Delete };

const char* method_name(Method method);

// The most that an answer collected whole may hold: far above any page of a
// list or any record, so that only a hostile or broken server reaches it.
inline constexpr std::size_t answer_limit = std::size_t{16} << 20;

// The final answer of one transfer.
struct Response {
  std::uint16_t status = 0;
  // Names in lower case, values without surrounding blanks, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (given in lower case).
  std::optional<std::string> header(std::string_view name) const;
};

// One HTTP client for one call, configured as every call of the program is:
// the user agent "CorvantaDesktop/<version> (linux)", the system trust
// store, the proxy that the desktop names for each address (else the one the
// environment names), HTTPS only, redirects never followed,
// 15 seconds to connect and 90 seconds for the whole transfer, and an answer
// it collects held to `answer_limit`.
class Client {
 public:
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Points the client at a checked address, through the proxy that the
  // desktop names for it (asked here, on the calling thread). curl is handed
  // the address's serialisation and must read the same scheme, host, port
  // and absence of credentials from it; raw outside text never reaches curl.
  model::Status target(const url::Url& address);

  // Sends a request with a buffered body (or none) to the target and reads
  // the whole answer. `headers` are "Name: value" lines.
  model::Result<Response> send(Method method, const std::vector<std::string>& headers,
                               const std::optional<std::string>& body = std::nullopt);

  // For transfers that stream their body: the configured handle, on which
  // the caller sets the method, its read callback and size, then calls
  // `perform`. Headers given here replace any given before.
  CURL* handle();
  // Fails for a line that holds a control character.
  model::Status set_headers(const std::vector<std::string>& headers);
  // Runs the transfer; the answer's body is collected unless the caller set
  // a write callback of its own. An unsuccessful answer (300 and above)
  // whose head arrived in full is that answer even when the transfer failed
  // after it (a body cut short, say), its body then empty: its status is
  // what counts. A success cut short is `Error::Network`, as nothing else
  // is read of it; so is one whose collected body would grow past
  // `answer_limit`, its cause naming the limit.
  model::Result<Response> perform();

 private:
  struct State;
  explicit Client(std::unique_ptr<State> state);
  friend model::Result<Client> client();

  std::unique_ptr<State> state_;
};

// A new client; `Error::Network` when it cannot be built.
model::Result<Client> client();

}  // namespace network
