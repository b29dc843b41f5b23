/*
 * Runs a test body in a forked child and carries its text back through a pipe, so that rights
 * given up there leave the test process as it was. A test running as root hands its folder over
 * first, then drops root inside the child's body.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace test_support {
namespace {

// A pipe may take only part of the text at once, hence the loop.
void write_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + sent, text.size() - sent);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

std::string in_child(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe to the child";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(ends[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& error) {
      text = std::string("the child threw: ") + error.what();
    }
    write_all(ends[1], text);
    // Nothing of the test program's own exit (its reports, its handlers) runs twice.
    ::_exit(0);
  }
  ::close(ends[1]);
  // Read to the end before waiting: a child with more text than the pipe holds would otherwise
  // block and never exit.
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return text;
}

bool drop_root() {
  if (::geteuid() != 0) return true;
  // The user id goes last, since without root the groups could no longer be changed.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(unprivileged_user, unprivileged_user, unprivileged_user) == 0 &&
         ::setresuid(unprivileged_user, unprivileged_user, unprivileged_user) == 0 && ::geteuid() == unprivileged_user;
}

// `lchown` changes a symbolic link itself, not its target.
void give_to_unprivileged_user(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(folder.c_str(), unprivileged_user, unprivileged_user), 0) << folder;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), unprivileged_user, unprivileged_user), 0) << entry.path();
  }
}

}  // namespace test_support
