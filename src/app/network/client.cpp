/*
 * Runs one HTTPS exchange at a time on a curl easy handle and gathers the answer in memory.
 * client() builds the handle, target() binds it to a checked address and its proxy routes, and
 * send(), or a caller's own setup on handle(), leads to perform(). They share one State on the
 * heap, whose address curl keeps for its callbacks and error buffer, so moving a Client leaves
 * those pointers valid. perform() needs a target() that succeeded; the callbacks fill the response
 * as bytes arrive, and perform() then decides between an answer and an error.
 */
#include "app/network/client.h"

#include <algorithm>
#include <cctype>

#include "app/network/desktop_proxy.h"
#include "app/network/test_seam.h"
#include "config/identity.h"

namespace network {
namespace {

// Both limits apply to one curl_easy_perform, so each further proxy route tried starts them again.
// The total includes the time spent connecting.
constexpr long connect_timeout_ms = 15'000;
constexpr long total_timeout_ms = 90'000;
constexpr const char* platform_name = "linux";

std::string user_agent() { return std::string("CorvantaDesktop/") + config::version + " (" + platform_name + ")"; }

// The static runs the initialisation once, even with several threads calling, and remembers a
// failure instead of trying again.
bool global_init() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The end also loses CR and LF, because curl hands over a header line with its line ending: "
  // text/html\r\n" becomes "text/html".
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// curl repeats a proxy address that it cannot use whole, user information
// and all, and cuts a long account short at the end of its buffer: such an
// account is not passed on, so that no log or page shows a proxy's user or
// password.
bool may_name_credentials(std::string_view detail) {
  return detail.find('@') != detail.npos || detail.size() >= CURL_ERROR_SIZE - 1;
}

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

// Gives nullopt for an absent part as for a failed read, so comparing the result with an expected
// string fails in both cases.
std::optional<std::string> url_part(CURLU* parsed, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(parsed, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(raw);
}

}  // namespace

const char* method_name(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Patch: return "PATCH";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

struct Client::State {
  CURL* curl = nullptr;
  // Owned here. curl only refers to it, so it must outlive its use on the handle; null means that
  // no target is set, which perform() refuses.
  CURLU* address = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  std::optional<testing::Overrides> overrides;
  DesktopRoutes routes;
  std::string body;  // a buffered request body; curl reads it in place
  Response response;
  // True once the blank line after the headers came; perform() uses it to tell a cut body from a
  // cut head.
  bool head_complete = false;
  bool over_limit = false;
  char error[CURL_ERROR_SIZE] = {};

  // The handle goes first, since it still refers to the address and to both lists.
  ~State() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    if (address != nullptr) curl_url_cleanup(address);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
  }

  // data is not null-terminated, so its length comes from size * count. Returning any other number
  // would make curl abort the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* state = static_cast<State*>(self);
    std::string_view line(data, size * count);
    // Each status line starts a new answer (after a 100 Continue, say).
    if (line.starts_with("HTTP/")) {
      state->response.headers.clear();
      state->head_complete = false;
    } else if (line == "\r\n" || line == "\n") {
      state->head_complete = true;
    } else if (auto colon = line.find(':'); colon != line.npos) {
      // Splits at the first colon only, so "Date: 10:30:00" keeps "10:30:00" as its value. Names
      // are stored in lower case because Response::header compares exactly.
      state->response.headers.emplace_back(lower(std::string(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  // The subtraction cannot wrap, as the body never grows past answer_limit. With 10 bytes of room
  // left, a piece of 10 is kept and one of 11 is refused whole.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* state = static_cast<State*>(self);
    // Counted as the bytes arrive: a hostile or broken server must not
    // make the program hold more than the bound, whatever it announces.
    if (size * count > answer_limit - state->response.body.size()) {
      state->over_limit = true;
      return 0;  // less than given: curl ends the transfer at once
    }
    state->response.body.append(data, size * count);
    return size * count;
  }
};

Client::Client(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to destroy it.
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

model::Result<Client> client() {
  if (!global_init()) return model::Error::network("curl could not be initialised");
  auto state = std::make_unique<Client::State>();
  state->curl = curl_easy_init();
  if (state->curl == nullptr) return model::Error::network("curl could not make a transfer handle");
  state->overrides = testing::overrides();

  CURL* curl = state->curl;
  // Stops at the first setting refused. curl copies the user agent string, so the temporary may
  // go, but it keeps the raw pointers to the error buffer and the State.
  bool ok = curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent().c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_timeout_ms) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            // A proxy's own answer to the tunnel is no part of the answer.
            curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state->error) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Client::State::on_header) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, state.get()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Client::State::on_body) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, state.get()) == CURLE_OK;
  if (ok && state->overrides) {
    for (const auto& entry : state->overrides->resolve) state->resolve = curl_slist_append(state->resolve, entry.c_str());
    // Clearing CAPATH keeps the default certificate directory from counting beside ca_file. curl
    // does not copy the RESOLVE list, which is why State owns it.
    ok = curl_easy_setopt(curl, CURLOPT_CAINFO, state->overrides->ca_file.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_RESOLVE, state->resolve) == CURLE_OK;
  }
  if (!ok) return model::Error::network("curl refused the client settings");
  return Client(std::move(state));
}

model::Status Client::target(const url::Url& address) {
  // Any earlier target is dropped first, so a failure leaves none behind.
  curl_easy_setopt(state_->curl, CURLOPT_CURLU, nullptr);
  // Freed only after the handle was told to forget it, in the line before.
  if (state_->address != nullptr) curl_url_cleanup(state_->address);
  state_->address = nullptr;
  state_->routes = DesktopRoutes();

  if (address.scheme != "https" || !address.host) return model::Error::network("only https addresses are fetched");
  std::uint16_t port = address.port.value_or(443);
  if (state_->overrides) {
    // Follows curl's HOST:PORT:ADDRESS form. The closing colon matters: "example.com:443:" does
    // not match an entry for port 4430.
    std::string prefix = *address.host + ":" + std::to_string(port) + ":";
    bool listed = std::any_of(state_->overrides->resolve.begin(), state_->overrides->resolve.end(),
                              [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (!listed) return model::Error::network("test run: " + *address.host + " is not mapped to the loopback interface");
  }

  // Owned locally until curl has accepted it, so every early return below frees it and leaves the
  // client without a target.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed) return model::Error::network("curl could not make an address handle");
  if (curl_url_set(parsed.get(), CURLUPART_URL, address.href().c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return model::Error::network("curl cannot read the checked address");
  }
  // CURLU_DEFAULT_PORT makes curl report 443 for an address that names no port, which then equals
  // the port worked out above.
  bool same = url_part(parsed.get(), CURLUPART_SCHEME) == address.scheme &&
              url_part(parsed.get(), CURLUPART_HOST) == address.host &&
              url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) == std::to_string(port) &&
              !url_part(parsed.get(), CURLUPART_USER) && !url_part(parsed.get(), CURLUPART_PASSWORD);
  if (!same) return model::Error::network("curl reads the checked address differently");
  auto routes = DesktopRoutes::use(state_->curl, address, state_->overrides);
  if (!routes) return std::move(routes).error();
  if (curl_easy_setopt(state_->curl, CURLOPT_CURLU, parsed.get()) != CURLE_OK) {
    return model::Error::network("curl refused the address");
  }
  state_->address = parsed.release();
  state_->routes = std::move(*routes);
  return {};
}

CURL* Client::handle() { return state_->curl; }

// Checks every line before touching the current list, so a refused line leaves the earlier headers
// in force. Tabs and bytes from 0x80 up pass.
model::Status Client::set_headers(const std::vector<std::string>& headers) {
  for (const auto& header : headers) {
    // A line break in a value would start a header of its own.
    bool clean = std::none_of(header.begin(), header.end(), [](char c) {
      auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
    if (!clean) return model::Error::network("a request header holds a control character");
  }
  // curl must not keep pointing at the list about to be freed, even if
  // building the new one fails half way.
  curl_easy_setopt(state_->curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(state_->headers);
  state_->headers = nullptr;
  for (const auto& header : headers) {
    // A failed append returns null and leaves the old list intact; the separate pointer keeps that
    // list owned by State.
    curl_slist* longer = curl_slist_append(state_->headers, header.c_str());
    if (longer == nullptr) return model::Error::network("curl could not keep a request header");
    state_->headers = longer;
  }
  if (curl_easy_setopt(state_->curl, CURLOPT_HTTPHEADER, state_->headers) != CURLE_OK) {
    return model::Error::network("curl refused the request headers");
  }
  return {};
}

model::Result<Response> Client::send(Method method, const std::vector<std::string>& headers,
                                     const std::optional<std::string>& body) {
  // POST, PATCH and PUT go out with an empty body when none is given; GET and DELETE carry one
  // only if the caller passes it.
  bool sends_body = body || method == Method::Post || method == Method::Patch || method == Method::Put;
  std::vector<std::string> all = headers;
  all.emplace_back("Expect:");  // no 100-continue round trip
  bool typed = std::any_of(headers.begin(), headers.end(), [](const std::string& header) {
    return lower(header.substr(0, header.find(':'))) == "content-type";
  });
  if (sends_body && !typed) all.emplace_back("Content-Type:");  // curl would claim a form otherwise
  if (auto set = set_headers(all); !set) return std::move(set).error();
  CURL* curl = state_->curl;
  // Replaces only the method word: POSTFIELDS below makes curl act as for a POST, and PATCH, say,
  // is what gets written.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_name(method));
  if (sends_body) {
    state_->body = body.value_or(std::string());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, state_->body.data());
    // The explicit size lets a body hold zero bytes, at which curl would otherwise stop.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state_->body.size()));
  } else {
    // Undoes the POST setup of an earlier send on this handle. GET then needs no custom word,
    // while DELETE does.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == Method::Get ? nullptr : method_name(method));
  }
  return perform();
}

model::Result<Response> Client::perform() {
  if (state_->address == nullptr) return model::Error::network("no address was set");
  // The reset runs before each route tried, so nothing received through a failed proxy mixes into
  // the next try's answer.
  const CURLcode code = state_->routes.perform(state_->curl, [this] {
    state_->response = Response();
    state_->head_complete = false;
    state_->over_limit = false;
    state_->error[0] = '\0';
  });
  long status = 0;
  curl_easy_getinfo(state_->curl, CURLINFO_RESPONSE_CODE, &status);
  // Status is 0 when no answer came. The upper bound also makes the cast to 16 bits lossless.
  const bool valid = status >= 100 && status <= 999;
  if (code != CURLE_OK) {
    // Tested before over_limit, so a 500 with an oversized body still returns as a 500. The
    // partial body is dropped, so callers never take it for a whole one.
    if (state_->head_complete && valid && status >= 300) {
      state_->response.status = static_cast<std::uint16_t>(status);
      state_->response.body.clear();
      return std::move(state_->response);
    }
    if (state_->over_limit) {
      return model::Error::network("the answer is larger than the limit of " + std::to_string(answer_limit >> 20) +
                                   " MiB");
    }
    std::string cause = curl_easy_strerror(code);
    std::string_view detail(state_->error);
    if (!detail.empty() && !may_name_credentials(detail)) cause += ": " + std::string(detail);
    return model::Error::network(std::move(cause));
  }
  if (!valid) return model::Error::network("the answer has no valid status");
  state_->response.status = static_cast<std::uint16_t>(status);
  return std::move(state_->response);
}

}  // namespace network
