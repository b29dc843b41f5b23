#pragma once

// An HTTP proxy for tests, on 127.0.0.1, that only opens tunnels (CONNECT).
// Whatever host a tunnel is asked for, it goes to 127.0.0.1 at the port
// asked, so a test's traffic stays on the loopback interface while the names
// the program asked for stay visible in `tunnels()`.
//
//   test_support::ConnectProxy proxy;
//   ... code under test, told of "http://127.0.0.1:<proxy.port()>" ...
//   proxy.tunnels()  // each CONNECT, in order
//   proxy.refuse(true);  // from now on every CONNECT is answered 403
//   proxy.cleartext(true);  // from now on every tunnel ends at a server without TLS

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// The "Proxy-Authorization" value a client sends for `credentials`
// ("user:password") under HTTP's Basic scheme.
std::string basic_authorization(const std::string& credentials);

struct Tunnel {
  std::string target;  // "host:port" as asked
  std::optional<std::string> authorization;  // the "Proxy-Authorization" value
};

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string url() const;

  void refuse(bool refusing) { refusing_ = refusing; }
  // Each tunnel is opened, but what the client sends through it is answered
  // in plain HTTP, as by a server that was never set up for TLS.
  void cleartext(bool plain) { cleartext_ = plain; }
  std::vector<Tunnel> tunnels() const;
  // The targets of `tunnels()` alone.
  std::vector<std::string> targets() const;

 private:
  void accept_loop();
  void serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> refusing_{false};
  std::atomic<bool> cleartext_{false};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<Tunnel> tunnels_;
  std::vector<int> open_;  // sockets of connections being served
  std::vector<std::thread> connections_;
};

}  // namespace test_support
