#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/thread_pool.hpp>

namespace platform::single_instance {

// What a later launch hands over to the running instance.
struct Launch {
  std::vector<std::string> arguments;  // the program path first
  std::string working_directory;
};

// Launches travel as NUL-terminated fields: the working directory, then each
// argument (neither can hold a NUL).
std::string encode(const Launch& launch);
std::optional<Launch> decode(std::string_view message);

// One instance per data folder: a lock file in that folder, and a Unix socket
// in a folder only this user can reach, whose path the lock file holds. The
// first launch holds the lock and listens on the socket; a later launch finds
// the lock taken and hands its launch over to the socket the file names.
class Guard {
 public:
  struct Acquired;
  // Makes `socket_folder` private and takes the lock in `data_folder`
  // (creating it); as the holder it binds the socket at once, so that later
  // launches queue until `listen` runs.
  static Acquired acquire(const std::filesystem::path& data_folder, const std::filesystem::path& socket_folder);

  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  bool primary() const { return primary_; }
  // Where the first launch listens; empty for a later one.
  const std::filesystem::path& socket_path() const { return socket_path_; }

  // A later launch: hands `launch` to the running instance; true once it has
  // confirmed receipt within `patience`. Connecting, sending and waiting for
  // the receipt all end with `patience`, however the running instance
  // behaves.
  bool hand_over(const Launch& launch, std::chrono::milliseconds patience) const;

  // The first launch, before it runs another program in its place: keeps the
  // lock and the socket open across that exec and names them in the text
  // returned, for `take_passed` in the program run.
  std::string pass_on();
  // The first launch's guard as `pass_on` named it in `text`, once it is
  // checked to be the held lock of `data_folder` and the listening socket
  // that `acquire` makes for it in `socket_folder`; none otherwise (the
  // descriptors named are then closed, so that the caller may acquire).
  static std::unique_ptr<Guard> take_passed(std::string_view text, const std::filesystem::path& data_folder,
                                            const std::filesystem::path& socket_folder);

  // The first launch: accepts hand-overs on `pool` until the process ends and
  // gives each to `on_launch` on a thread of the pool. Connections from
  // another user are closed unread, and so is one that has not delivered a
  // whole message within `message_patience`.
  void listen(asio::thread_pool& pool, std::function<void(Launch)> on_launch,
              std::chrono::milliseconds message_patience = std::chrono::seconds(5));

 private:
  Guard(int lock_fd, int listen_fd, std::filesystem::path socket_path);

  int lock_fd_;
  int listen_fd_;
  bool primary_;
  std::filesystem::path socket_path_;
};

struct Guard::Acquired {
  std::unique_ptr<Guard> guard;  // none on failure
  std::string failure;
};

}  // namespace platform::single_instance
