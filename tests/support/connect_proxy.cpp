/*
 * Accepts connections on one thread and serves each on a thread of its own: it reads the request
 * head, records the CONNECT target, then refuses, answers in clear text or relays to loopback.
 * `mutex_` guards the tunnel log and the lists of sockets and threads, while the mode switches are
 * atomics read while serving. Shutdown depends on order: the accepting thread ends first, then the
 * open sockets are shut down so that the serving threads can be joined.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <span>
#include <string_view>

#include "model/encoding.h"

namespace test_support {
namespace {

constexpr std::size_t head_limit = 16 * 1024;

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // `send` may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a SIGPIPE, which would end the test process.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
  char buffer[16 * 1024];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // `poll` reports hang-ups and errors even though just POLLIN was asked for; once no data is
      // left, the `recv` below returns 0 or less and ends the relay.
      if (fds[i].revents == 0) continue;
      ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !send_all(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
  }
}

std::optional<std::string> header(std::string_view head, std::string_view name) {
  // Starting at the first line break skips the request line. A header counts only if a line break
  // closes it, so the caller must pass the head with the last header's line break included.
  for (std::size_t start = head.find("\r\n"); start != head.npos;) {
    std::size_t end = head.find("\r\n", start + 2);
    if (end == head.npos) break;
    std::string_view line = head.substr(start + 2, end - start - 2);
    std::size_t colon = line.find(':');
    if (colon != line.npos && colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char x, char y) { return std::tolower(x) == std::tolower(y); })) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    start = end;
  }
  return std::nullopt;
}

// The request head, up to its blank line (or what came before the sender
// stopped).
std::string read_head(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == head.npos && head.size() < head_limit) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

// The port of "host:port"; -1 when there is none.
int port_of(const std::string& target) {
  std::size_t colon = target.rfind(':');
  return colon == target.npos ? -1 : std::atoi(target.c_str() + colon + 1);
}

}  // namespace

std::string basic_authorization(const std::string& credentials) {
  return "Basic " + model::base64(std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
}

ConnectProxy::ConnectProxy() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("connect proxy: no port on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  // Set before the shutdown, so that the accepting thread, woken by a failed `accept4`, finds it
  // true and returns instead of trying again.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accepting thread
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    // Only shut down, not closed: `serve` still owns the descriptor and closes it. The lock is
    // released before the joins because `serve` needs it to finish.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  // Needs no lock, as the accepting thread, which alone adds to this list, has already been
  // joined.
  for (auto& connection : connections_) connection.join();
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<Tunnel> ConnectProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

std::vector<std::string> ConnectProxy::targets() const {
  std::vector<std::string> targets;
  // `tunnels()` does the locking; taking `mutex_` here as well would deadlock, since it is not
  // recursive.
  for (const auto& tunnel : tunnels()) targets.push_back(tunnel.target);
  return targets;
}

void ConnectProxy::accept_loop() {
  while (!stopping_) {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    // Listed before its thread exists, so the search at the end of `serve` finds the entry.
    open_.push_back(client);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  std::string head = read_head(client);
  std::size_t end = head.find("\r\n\r\n");
  std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
  if (end == head.npos || !line.starts_with("CONNECT ")) {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else {
    // "CONNECT " is 8 characters long. In "CONNECT workspace.test:443 HTTP/1.1" the next space is
    // at 26, so 18 characters from 8 on give "workspace.test:443".
    std::string target(line.substr(8, line.find(' ', 8) - 8));
    {
      std::lock_guard lock(mutex_);
      // Recorded before the mode is looked at, so refused and failed tunnels are logged too.
      tunnels_.push_back({target, header(std::string_view(head).substr(0, end + 2), "proxy-authorization")});
    }
    int upstream = refusing_ || cleartext_ ? -1 : connect_loopback(port_of(target));
    if (refusing_) {
      send_all(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (cleartext_) {
      // Answered only once the client has spoken, so that it reads the
      // answer rather than a reset of the connection.
      char hello[16 * 1024];
      if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
          ::recv(client, hello, sizeof hello, 0) > 0) {
        send_all(client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      }
    } else if (upstream < 0) {
      send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      // The client sends nothing more before this answer.
      if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) relay(client, upstream);
      ::close(upstream);
    }
  }
  std::lock_guard lock(mutex_);
  // Removal and close happen under one lock, so the destructor cannot shut down a descriptor
  // number that the system has meanwhile given to something else.
  open_.erase(std::find(open_.begin(), open_.end(), client));
  ::close(client);
}

}  // namespace test_support
