/*
 * Checks the guard that lets one process per data folder be the primary instance while later
 * launches hand it their arguments over a Unix socket. Most tests acquire the same data folder
 * twice in one process: the first guard gets the lock and listens on an asio pool, the second is
 * not primary and calls hand_over. Launches arrive on pool threads and reach the test thread
 * through Received, so wait_for_count has to succeed before launches is read. Where a separate
 * process matters, for a hanging call, a takeover or another user, the test forks and the child
 * reports through its exit code.
 */
#include "platform/single_instance/guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

using platform::single_instance::decode;
using platform::single_instance::encode;
using platform::single_instance::Guard;
using platform::single_instance::Launch;
using namespace std::chrono_literals;

// Serves as both user and group id in the root-only tests.
constexpr uid_t nobody = test_support::unprivileged_user;

// Collects the launches a listening guard receives.
struct Received {
  // Guards launches, which pool threads append to while the test thread waits for its size to
  // grow.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Launch> launches;

  // The returned function keeps a pointer to this object, so Received has to outlive whatever may
  // still call it.
  std::function<void(Launch)> sink() {
    return [this](Launch launch) {
      std::lock_guard lock(mutex);
      launches.push_back(std::move(launch));
      changed.notify_all();
    };
  }
  bool wait_for_count(std::size_t count) {
    std::unique_lock lock(mutex);
    // Gives false if ten seconds pass first. More launches than asked for also satisfy it, so
    // tests that need an exact number check the size separately.
    return changed.wait_for(lock, 10s, [&] { return launches.size() >= count; });
  }
};

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat is
// recorded as a test failure and gives 0, because the struct starts zeroed.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(LaunchMessageTest, RoundTripsArgumentsAndWorkingDirectory) {
  // Empty arguments, a line break, a byte that is not valid UTF-8 and an empty working directory
  // are legal values, so the encoding can neither split on newlines nor skip empty items.
  const Launch cases[] = {
      {{"/usr/bin/corvanta-desktop"}, "/home/ana"},
      {{"corvanta-desktop", "--background", "", "corvanta-desktop://login/exchange?code=a&state=b"}, "/"},
      {{"prog", "naïve \xff bytes", "line\nbreak"}, ""},
  };
  for (const auto& launch : cases) {
    auto back = decode(encode(launch));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->arguments, launch.arguments);
    EXPECT_EQ(back->working_directory, launch.working_directory);
  }
  EXPECT_FALSE(decode(""));
  // The explicit length of 10 covers five bytes of "/home", the NUL and four of "prog"; without it
  // the string would end at the NUL.
  EXPECT_FALSE(decode(std::string("/home\0prog", 10)));
}

TEST(GuardTest, FirstLaunchHoldsTheLockAndLaterOnesHandOver) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "instance";
  // The first argument is the data folder that decides which instance this is, the second the
  // folder for the socket; here they are the same.
  auto first = Guard::acquire(folder, folder);
  ASSERT_TRUE(first.guard) << first.failure;
  EXPECT_TRUE(first.guard->primary());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(first.guard->socket_path()) & 0777, 0600u);
  EXPECT_EQ(first.guard->socket_path().parent_path(), folder);

  // Both guards live in one process, so the lock has to conflict even there. Classic fcntl record
  // locks belong to the process and would let this second acquire through.
  auto second = Guard::acquire(folder, folder);
  ASSERT_TRUE(second.guard) << second.failure;
  EXPECT_FALSE(second.guard->primary());

  asio::thread_pool pool(2);
  Received received;
  first.guard->listen(pool, received.sink());
  const Launch launch{{"corvanta-desktop", "corvanta-desktop://login/exchange?code=a&state=b"}, "/home/ana"};
  // The first guard answers from the pool's threads, which is why this call can wait for it on the
  // test thread.
  EXPECT_TRUE(second.guard->hand_over(launch, 10s));
  ASSERT_TRUE(received.wait_for_count(1));
  EXPECT_EQ(received.launches[0].arguments, launch.arguments);
  EXPECT_EQ(received.launches[0].working_directory, "/home/ana");
  // Received is declared after the pool and so destroyed before it; joining here makes sure no
  // pool thread can still run the sink on a dead object.
  pool.stop();
  pool.join();
}

// A launch from a terminal without the session's runtime folder puts its
// socket elsewhere; it must still find the instance that serves the same
// data, not become a second one.
TEST(GuardTest, LaunchesOnOneDataFolderMeetWhereverTheirSocketsLie) {
  test_support::TempDir temp;
  const auto data = temp.path() / "share" / "corvanta";
  auto first = Guard::acquire(data, temp.path() / "run-session");
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  // Same data folder, different socket folder: the second launch has to learn where the first
  // one's socket lies without finding it in its own folder.
  auto second = Guard::acquire(data, temp.path() / "tmp-fallback");
  ASSERT_TRUE(second.guard) << second.failure;
  EXPECT_FALSE(second.guard->primary());
  // is_empty throws for a missing path, so the folder must have been created, yet no socket may
  // have been left in it.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path() / "tmp-fallback"));

  asio::thread_pool pool(1);
  Received received;
  first.guard->listen(pool, received.sink());
  EXPECT_TRUE(second.guard->hand_over({{"prog", "--background"}, "/"}, 10s));
  ASSERT_TRUE(received.wait_for_count(1));
  EXPECT_EQ(received.launches[0].arguments, (std::vector<std::string>{"prog", "--background"}));

  // Another data folder is another instance, with a socket of its own even
  // in the same socket folder.
  auto other = Guard::acquire(temp.path() / "other-data", temp.path() / "run-session");
  ASSERT_TRUE(other.guard) << other.failure;
  EXPECT_TRUE(other.guard->primary());
  EXPECT_NE(other.guard->socket_path(), first.guard->socket_path());
  auto third = Guard::acquire(data, temp.path() / "run-session");
  ASSERT_TRUE(third.guard && !third.guard->primary());
  // Only the first guard listens, so success shows that the launch reached it and not the other
  // instance, whose socket shares the folder.
  EXPECT_TRUE(third.guard->hand_over({{"prog"}, "/"}, 10s));
  pool.stop();
  pool.join();
}

TEST(GuardTest, HandOverFailsWhenTheRunningInstanceNeverAnswers) {
  test_support::TempDir temp;
  auto first = Guard::acquire(temp.path() / "i", temp.path() / "i");
  auto second = Guard::acquire(temp.path() / "i", temp.path() / "i");
  ASSERT_TRUE(first.guard && second.guard);
  // The first guard never calls listen, so no answer can come and the hand-over has to report
  // failure.
  EXPECT_FALSE(second.guard->hand_over({{"prog"}, "/"}, 300ms));
}

// A raw client of the instance's socket, as anything of this user could open.
int connect_to(const std::filesystem::path& socket_path, int flags = 0) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the other side closes `fd` within a generous wait.
bool closed_by_peer(int fd) {
  const timeval patience{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char byte;
  ssize_t got;
  // A signal only restarts the wait. Zero bytes means the peer closed; a byte of data, or the
  // error that the 60 second timeout gives, makes the result false.
  do got = recv(fd, &byte, 1, 0);
  while (got < 0 && errno == EINTR);
  return got == 0;
}

TEST(GuardTest, ConnectionsThatSendNoWholeMessageAreClosed) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "i";
  auto first = Guard::acquire(folder, folder);
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  asio::thread_pool pool(2);
  Received received;
  // The short limit of 200 ms makes the listener drop stalled connections long before
  // closed_by_peer gives up at 60 seconds.
  first.guard->listen(pool, received.sink(), 200ms);

  const int silent = connect_to(first.guard->socket_path());
  const int unfinished = connect_to(first.guard->socket_path());
  ASSERT_GE(silent, 0);
  ASSERT_GE(unfinished, 0);
  // Six bytes cannot hold these arguments, so the listener sees the start of a message and never
  // its end.
  const std::string part = encode({{"prog", "corvanta-desktop://x"}, "/"}).substr(0, 6);
  ASSERT_EQ(send(unfinished, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  EXPECT_TRUE(closed_by_peer(silent));
  EXPECT_TRUE(closed_by_peer(unfinished));
  close(silent);
  close(unfinished);

  // Later launches are served as before, and nothing of the cut ones arrived.
  auto second = Guard::acquire(folder, folder);
  ASSERT_TRUE(second.guard);
  // Sent only after both cut connections are closed, so a launch wrongly taken from one of them
  // would show up in the count below.
  EXPECT_TRUE(second.guard->hand_over({{"prog", "mine"}, "/"}, 10s));
  ASSERT_TRUE(received.wait_for_count(1));
  EXPECT_EQ(received.launches.size(), 1u);
  EXPECT_EQ(received.launches[0].arguments, (std::vector<std::string>{"prog", "mine"}));
  pool.stop();
  pool.join();
}

TEST(GuardTest, AHandOverEndsInTimeWhenTheInstanceTakesNoConnection) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "i";
  auto first = Guard::acquire(folder, folder);
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  // An instance that accepts nothing, its queue of connections full: a
  // connect to it waits.
  std::vector<int> queued;
  // The guard never calls listen, so nothing is accepted and the connections pile up until one
  // fails. The size is tested first, so at the cap no further descriptor is opened.
  for (int fd; queued.size() < 1000 && (fd = connect_to(first.guard->socket_path(), SOCK_NONBLOCK)) >= 0;) {
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 1000u) << "the queue never filled";

  auto second = Guard::acquire(folder, folder);
  ASSERT_TRUE(second.guard && !second.guard->primary());
  // In a child, so that a hand-over that never ends cannot hang the test.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips destructors and exit handlers, so the child does not tear down its copies of the
  // guards and the temporary folder. Exit code 1 stands for a hand-over that returned false.
  if (child == 0) _exit(second.guard->hand_over({{"prog"}, "/"}, 300ms) ? 0 : 1);
  int status = 0;
  pid_t ended = 0;
  // 1200 rounds of 50 ms allow about a minute, far above the 300 ms the hand-over was given.
  // waitpid returns 0 while the child still runs.
  for (int i = 0; i < 1200 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(50ms);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the hand-over never ended";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a hand-over nobody received counted as done";
  for (int fd : queued) close(fd);
}

// For a descriptor that is not open fcntl gives -1, which has the flag's bit set, so the result is
// true. The EXPECT_FALSE checks below therefore also require the passed descriptors to be open.
bool closes_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(GuardTest, TheFirstLaunchPassesItsInstanceOnAcrossAnExec) {
  test_support::TempDir temp;
  const auto data = temp.path() / "data";
  const auto sockets = temp.path() / "run";
  auto first = Guard::acquire(data, sockets);
  ASSERT_TRUE(first.guard && first.guard->primary()) << first.failure;
  // The text is the lock's descriptor, a comma and the listening socket's: "5,7" would mean lock 5
  // and socket 7.
  const std::string passed = first.guard->pass_on();
  const auto comma = passed.find(',');
  ASSERT_NE(comma, std::string::npos) << passed;
  const int lock_fd = std::stoi(passed.substr(0, comma));
  const int listen_fd = std::stoi(passed.substr(comma + 1));
  EXPECT_FALSE(closes_on_exec(lock_fd));
  EXPECT_FALSE(closes_on_exec(listen_fd));

  // The program run in the launcher's place, as a child that inherits the
  // descriptors: it takes the instance over and serves one later launch.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 2 means the takeover failed or led to another socket, 3 that the descriptors would
    // leak into a further exec, and 4 that the launch did not arrive as sent.
    auto taken = Guard::take_passed(passed, data, sockets);
    if (!taken || !taken->primary() || taken->socket_path() != first.guard->socket_path()) _exit(2);
    if (!closes_on_exec(lock_fd) || !closes_on_exec(listen_fd)) _exit(3);
    // Created after the fork, because a child inherits only the calling thread and a pool made
    // earlier would have no threads here.
    asio::thread_pool pool(1);
    Received received;
    taken->listen(pool, received.sink());
    _exit(received.wait_for_count(1) && received.launches[0].arguments.back() == "after" ? 0 : 4);
  }
  auto later = Guard::acquire(data, sockets);
  ASSERT_TRUE(later.guard && !later.guard->primary());
  // The child may not be listening yet. The connection can wait in the socket's queue meanwhile,
  // and since the parent's own guard never listens, only the child can answer.
  EXPECT_TRUE(later.guard->hand_over({{"prog", "after"}, "/"}, 10s));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GuardTest, OnlyAHeldInstanceOfTheSameDataIsTakenOver) {
  test_support::TempDir temp;
  const auto sockets = temp.path() / "run";
  // Besides malformed text, "5,5" names one descriptor for both roles, and "1,2" is well formed
  // but names standard output and error, so correct form alone is not enough.
  for (const char* text : {"", "7", "a,b", "1,2", "5,5", "-4,9", "12,13x"}) {
    EXPECT_FALSE(Guard::take_passed(text, temp.path() / "data", sockets)) << text;
  }
  // Another data folder's instance is not this one's; its descriptors are
  // closed, so that this data folder can be acquired as usual.
  auto other = Guard::acquire(temp.path() / "other", sockets);
  ASSERT_TRUE(other.guard && other.guard->primary()) << other.failure;
  const std::string passed = other.guard->pass_on();
  const int lock_fd = std::stoi(passed.substr(0, passed.find(',')));
  EXPECT_FALSE(Guard::take_passed(passed, temp.path() / "data", sockets));
  EXPECT_EQ(fcntl(lock_fd, F_GETFD), -1) << "the refused descriptors stayed open";
  other.guard.reset();
  // Becoming primary on the same folder again is possible only if neither the refused descriptors
  // nor the destroyed guard still hold its lock.
  auto own = Guard::acquire(temp.path() / "other", sockets);
  ASSERT_TRUE(own.guard);
  EXPECT_TRUE(own.guard->primary()) << "the refused instance's lock was kept";
}

TEST(GuardTest, AnOpenFolderIsNarrowedToItsOwner) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "i";
  std::filesystem::create_directory(folder);
  // create_directory is subject to the umask; the explicit chmod makes the folder open whatever
  // the umask is.
  chmod(folder.c_str(), 0755);
  auto acquired = Guard::acquire(folder, folder);
  ASSERT_TRUE(acquired.guard) << acquired.failure;
  EXPECT_EQ(mode_of(folder), 0700u);
}

class GuardAsRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so the chown and setuid steps are never
    // tried without root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  }
};

TEST_F(GuardAsRootTest, AFolderOfAnotherUserIsRefused) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "i";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
  auto acquired = Guard::acquire(folder, folder);
  // A too open folder of the same user is narrowed, but a foreign one is refused. Root could use
  // the folder anyway, so it is ownership that decides here.
  EXPECT_FALSE(acquired.guard);
  EXPECT_NE(acquired.failure.find("is not a folder of this user"), std::string::npos) << acquired.failure;
}

TEST_F(GuardAsRootTest, AnotherUsersLaunchIsClosedUnread) {
  test_support::TempDir temp;
  const auto folder = temp.path() / "i";
  auto first = Guard::acquire(folder, folder);
  ASSERT_TRUE(first.guard) << first.failure;
  // Open the way in, so that only the peer check stands between.
  chmod(temp.path().c_str(), 0755);
  // Done after acquire, which would narrow the folder to 0700 again. Connecting needs search
  // permission on the folders and write permission on the socket.
  chmod(folder.c_str(), 0777);
  chmod(first.guard->socket_path().c_str(), 0666);
  asio::thread_pool pool(2);
  Received received;
  first.guard->listen(pool, received.sink());

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once setuid has given up root, setgid would no longer be permitted.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first.guard->socket_path().c_str());
    // Code 2 keeps a failed connect apart from the expected 1, since then the peer check would not
    // have been reached.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    const std::string message = encode({{"prog", "corvanta-desktop://login/exchange?code=evil&state=x"}, "/"});
    // The running instance may close first; that must not kill the child.
    (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    // Marks the end of the message, so the listener cannot be left waiting for more and only its
    // verdict on the peer remains.
    shutdown(fd, SHUT_WR);
    char answer[4];
    // Any answer gives 0; a close or a read error gives 1, the result the parent expects.
    _exit(read(fd, answer, sizeof answer) > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user's launch was answered";

  auto second = Guard::acquire(folder, folder);
  ASSERT_TRUE(second.guard);
  ASSERT_TRUE(second.guard->hand_over({{"prog", "mine"}, "/"}, 10s));
  ASSERT_TRUE(received.wait_for_count(1));
  ASSERT_EQ(received.launches.size(), 1u);
  EXPECT_EQ(received.launches[0].arguments, (std::vector<std::string>{"prog", "mine"}));
  pool.stop();
  pool.join();
}

}  // namespace
