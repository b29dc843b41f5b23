#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

// What depends on file modes or capabilities is tried in a child process
// without root's rights: the tests themselves run as root, which neither
// stops.
namespace test_support {

// The user "nobody", which the tests take where they run as root.
inline constexpr uid_t unprivileged_user = 65534;

// Runs `body` in a forked child and answers the text it returned, or a text
// saying how the child ended otherwise.
std::string in_child(const std::function<std::string()>& body);

// Where this process runs as root, takes the ids of the user "nobody" for
// good, which leaves it no capability. False when that failed.
bool drop_root();

// Where this process runs as root, makes the user `drop_root` takes the
// owner of `folder` and all it holds, so that only their modes decide what
// the child may do there.
void give_to_unprivileged_user(const std::filesystem::path& folder);

}  // namespace test_support
