#pragma once

#include <functional>
#include <string>

// What depends on file modes or capabilities is tried in a child process
// without root's rights: the tests themselves run as root, which neither
// stops.
namespace test_support {

// Runs `body` in a forked child and answers the text it returned, or a text
// saying how the child ended otherwise.
std::string in_child(const std::function<std::string()>& body);

// Where this process runs as root, takes the ids of the user "nobody" for
// good, which leaves it no capability. False when that failed.
bool drop_root();

}  // namespace test_support
