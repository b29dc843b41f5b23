#include "platform/single_instance/guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "platform/folders/folders.h"

namespace platform::single_instance {
namespace {

using asio::local::stream_protocol;

constexpr std::size_t max_message = 1 << 20;
constexpr std::string_view receipt = "ok";

std::string error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::thread_pool& pool, int fd, std::function<void(Launch)> on_launch,
           std::chrono::milliseconds message_patience)
      : pool_(pool),
        acceptor_(pool),
        retry_(pool),
        on_launch_(std::move(on_launch)),
        message_patience_(message_patience) {
    acceptor_.assign(stream_protocol(), fd);
  }

  void accept() {
    // Each connection on a strand of its own: its deadline and its read
    // never run at once, however many threads the pool has.
    acceptor_.async_accept(asio::make_strand(pool_), [self = shared_from_this()](std::error_code error,
                                                                              stream_protocol::socket socket) {
      if (error == asio::error::operation_aborted) return;
      if (error) return self->accept_later();
      self->serve(std::move(socket));
      self->accept();
    });
  }

  // A failed accept (out of descriptors, say) would fail again at once:
  // pause before the next try instead of spinning a pool thread.
  void accept_later() {
    retry_.expires_after(std::chrono::milliseconds(200));
    retry_.async_wait([self = shared_from_this()](std::error_code error) {
      if (!error) self->accept();
    });
  }

 private:
  struct Connection {
    explicit Connection(stream_protocol::socket s) : socket(std::move(s)), deadline(socket.get_executor()) {}
    stream_protocol::socket socket;
    asio::steady_timer deadline;
    std::string message;
  };

  void serve(stream_protocol::socket socket) {
    if (!same_user(socket.native_handle())) return;
    auto connection = std::make_shared<Connection>(std::move(socket));
    // A launch sends its few bytes at once. A client that stays silent
    // would otherwise hold a descriptor for good, and enough of them fill
    // the program's table, so that accepting (and so every later launch)
    // stalls.
    connection->deadline.expires_after(message_patience_);
    connection->deadline.async_wait([connection](std::error_code error) {
      if (error) return;
      std::error_code ignored;
      connection->socket.close(ignored);
    });
    asio::async_read(connection->socket, asio::dynamic_buffer(connection->message, max_message),
                     [self = shared_from_this(), connection](std::error_code error, std::size_t) {
                       connection->deadline.cancel();
                       // Only a message ended by its sender is complete.
                       if (error != asio::error::eof) return;
                       auto launch = decode(connection->message);
                       if (!launch) return;
                       std::error_code ignored;
                       asio::write(connection->socket, asio::buffer(receipt), ignored);
                       self->on_launch_(std::move(*launch));
                     });
  }

  asio::thread_pool& pool_;
  stream_protocol::acceptor acceptor_;
  asio::steady_timer retry_;
  std::function<void(Launch)> on_launch_;
  std::chrono::milliseconds message_patience_;
};

// Bounds each blocking call on `fd` to the time left before `deadline`, at
// least a millisecond (a zero timeout would mean none).
void bound_calls(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::max<long long>(
      std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count(), 1000);
  const timeval timeout{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// One socket per data folder, so that instances of two data folders that
// share the socket's folder never take each other's; a dead instance's
// socket is found again by the next one of its folder.
std::string socket_name(const std::filesystem::path& data_folder) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  const std::filesystem::path normal = data_folder.lexically_normal();
  for (const unsigned char byte : normal.native()) {
    hash = (hash ^ byte) * 0x100000001b3u;
  }
  char name[40];
  std::snprintf(name, sizeof name, "instance-%016llx.sock", static_cast<unsigned long long>(hash));
  return name;
}

bool write_at_start(int fd, std::string_view data) {
  off_t offset = 0;
  while (!data.empty()) {
    const ssize_t written = pwrite(fd, data.data(), data.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

bool set_close_on_exec(int fd, bool close) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, close ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC) == 0;
}

// A descriptor number as `pass_on` writes it; never one of the standard
// three.
std::optional<int> descriptor(std::string_view text) {
  int fd = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO) return std::nullopt;
  return fd;
}

// Whether `fd` holds the lock on the file at `path`.
bool holds_lock_of(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Whether `fd` is a Unix socket listening at `path`.
bool listens_at(int fd, const std::filesystem::path& path) {
  int listening = 0;
  socklen_t length = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening != 1) return false;
  sockaddr_un address{};
  length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX) {
    return false;
  }
  return std::string_view(address.sun_path, strnlen(address.sun_path, sizeof address.sun_path)) == path.native();
}

std::string read_from_start(int fd) {
  std::string text(sizeof(sockaddr_un::sun_path), '\0');
  ssize_t got = -1;
  do got = pread(fd, text.data(), text.size(), 0);
  while (got < 0 && errno == EINTR);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

std::string encode(const Launch& launch) {
  std::string message = launch.working_directory;
  message.push_back('\0');
  for (const auto& argument : launch.arguments) {
    message += argument;
    message.push_back('\0');
  }
  return message;
}

std::optional<Launch> decode(std::string_view message) {
  if (message.empty() || message.back() != '\0') return std::nullopt;
  std::vector<std::string> fields;
  while (!message.empty()) {
    const auto end = message.find('\0');
    fields.emplace_back(message.substr(0, end));
    message.remove_prefix(end + 1);
  }
  Launch launch;
  launch.working_directory = std::move(fields.front());
  launch.arguments.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return launch;
}

Guard::Guard(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), primary_(listen_fd >= 0), socket_path_(std::move(socket_path)) {}

Guard::~Guard() {
  // A listening descriptor handed to `listen` belongs to its acceptor.
  if (listen_fd_ >= 0) close(listen_fd_);
  close(lock_fd_);
}

Guard::Acquired Guard::acquire(const std::filesystem::path& data_folder,
                               const std::filesystem::path& socket_folder) {
  if (auto failure = folders::make_private(socket_folder)) return {nullptr, *failure};
  const auto socket_path = socket_folder / socket_name(data_folder);
  const auto address = address_of(socket_path);
  if (!address) return {nullptr, "The path " + socket_path.string() + " is too long for a socket"};

  // The lock lives beside the data it guards: launches that disagree on the
  // socket's folder (one without a session's runtime folder) still meet here.
  std::error_code made;
  std::filesystem::create_directories(data_folder, made);
  const auto lock_path = data_folder / "instance.lock";
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return {nullptr, error_text("Cannot open " + lock_path.string())};
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {std::unique_ptr<Guard>(new Guard(lock_fd, -1, {})), {}};
    const std::string failure = error_text("Cannot lock " + lock_path.string());
    close(lock_fd);
    return {nullptr, failure};
  }

  // The lock is ours, so any socket file left there is a dead instance's.
  unlink(socket_path.c_str());
  const int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 16) != 0) {
    const std::string failure = error_text("Cannot listen on " + socket_path.string());
    if (listen_fd >= 0) close(listen_fd);
    close(lock_fd);
    return {nullptr, failure};
  }
  // Later launches learn from the lock file where to hand over.
  if (ftruncate(lock_fd, 0) != 0 || !write_at_start(lock_fd, socket_path.native())) {
    const std::string failure = error_text("Cannot write " + lock_path.string());
    close(listen_fd);
    close(lock_fd);
    return {nullptr, failure};
  }
  return {std::unique_ptr<Guard>(new Guard(lock_fd, listen_fd, socket_path)), {}};
}

std::string Guard::pass_on() {
  if (!primary_ || listen_fd_ < 0) return {};
  if (!set_close_on_exec(lock_fd_, false) || !set_close_on_exec(listen_fd_, false)) return {};
  return std::to_string(lock_fd_) + "," + std::to_string(listen_fd_);
}

std::unique_ptr<Guard> Guard::take_passed(std::string_view text, const std::filesystem::path& data_folder,
                                          const std::filesystem::path& socket_folder) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return nullptr;
  const auto lock_fd = descriptor(text.substr(0, comma));
  const auto listen_fd = descriptor(text.substr(comma + 1));
  if (!lock_fd || !listen_fd || *lock_fd == *listen_fd) return nullptr;
  const auto socket_path = socket_folder / socket_name(data_folder);
  if (!holds_lock_of(*lock_fd, data_folder / "instance.lock") || !listens_at(*listen_fd, socket_path) ||
      !set_close_on_exec(*lock_fd, true) || !set_close_on_exec(*listen_fd, true)) {
    close(*lock_fd);
    close(*listen_fd);
    return nullptr;
  }
  return std::unique_ptr<Guard>(new Guard(*lock_fd, *listen_fd, socket_path));
}

bool Guard::hand_over(const Launch& launch, std::chrono::milliseconds patience) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    // The running instance names its socket once it listens.
    const auto address = address_of(read_from_start(lock_fd_));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Set before connecting: a running instance whose queue of connections
    // is full (its descriptors used up, say) makes a Unix socket's connect
    // wait, and the send timeout is what bounds that wait.
    bound_calls(fd, deadline);
    if (address && connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      char answer[8] = {};
      ssize_t got = -1;
      if (same_user(fd) && write_all(fd, encode(launch)) && shutdown(fd, SHUT_WR) == 0) {
        do got = recv(fd, answer, sizeof answer, MSG_WAITALL);
        while (got < 0 && errno == EINTR);
      }
      close(fd);
      return got == static_cast<ssize_t>(receipt.size()) && std::string_view(answer, receipt.size()) == receipt;
    }
    close(fd);
    // The running instance may hold the lock before its socket accepts.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Guard::listen(asio::thread_pool& pool, std::function<void(Launch)> on_launch,
                   std::chrono::milliseconds message_patience) {
  auto listener = std::make_shared<Listener>(pool, listen_fd_, std::move(on_launch), message_patience);
  listen_fd_ = -1;
  listener->accept();
}

}  // namespace platform::single_instance
