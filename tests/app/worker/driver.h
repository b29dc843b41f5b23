#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/worker/integrity.h"
#include "support/fake_workspace.h"

namespace worker_test {

// The arguments that run `worker_driver` on the store in `data` for the
// account of user `user` in tenant `tenant` against `fake`.
inline std::vector<std::string> driver_arguments(const std::string& data, test_support::FakeWorkspace& fake,
                                                 const std::string& user, const std::string& tenant) {
  std::vector<std::string> arguments{WORKER_DRIVER, "--data", data,          "--origin", fake.origin(), "--user",
                                     user,          "--tenant", tenant,      "--ca",     fake.ca_file(), "--pause-ms",
                                     "20"};
  for (const std::string& host :
       {std::string(test_support::FakeWorkspace::workspace_host), test_support::FakeWorkspace::storage_host()}) {
    arguments.push_back("--resolve");
    arguments.push_back(host + ":" + std::to_string(fake.port()) + ":127.0.0.1");
  }
  return arguments;
}

}  // namespace worker_test
