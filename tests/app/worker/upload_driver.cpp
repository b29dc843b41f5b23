// The upload worker as a program of its own, for the tests that need it in a
// process they can kill: it opens the store, signs in the given account
// (token in a keychain of its own), points the network client at the fake
// workspace and runs the real pass loop until every item of the account is
// completed, cancelled or failed. Files given with --capture are first
// captured and queued together for the top level of the Client --client, as
// a drop on the window queues them.
//
// Usage: worker_driver --data DIR --origin URL --user UUID --tenant ID
//                      --ca FILE --resolve HOST:PORT:127.0.0.1 ...
//                      [--pause-ms N]
//                      [--client UUID --capture FILE ...]
// Prints each notification as "notice: title | body".

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/network/credential.h"
#include "app/network/test_seam.h"
#include "app/worker/pass.h"
#include "app/worker/run.h"
#include "spool/spool.h"
#include "support/memory_keychain.h"
#include "watched/wall_clock.h"

namespace {

bool settled(const store::Store& store, const std::string& account) {
  auto items = store.list(account);
  if (!items) return false;
  for (const auto& item : *items) {
    if (item.state != model::QueueState::Completed && item.state != model::QueueState::Cancelled &&
        item.state != model::QueueState::Failed) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, ca;
  std::string client;
  std::vector<std::filesystem::path> captures;
  model::Account account;
  network::testing::Overrides overrides;
  long pause_ms = 50;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (flag == "--data") data = value();
    else if (flag == "--origin") account.origin = value();
    else if (flag == "--user") account.user_uuid = value();
    else if (flag == "--tenant") account.tenant_id = value();
    else if (flag == "--ca") overrides.ca_file = value();
    else if (flag == "--resolve") overrides.resolve.push_back(value());
    else if (flag == "--pause-ms") pause_ms = std::stol(value());
    else if (flag == "--client") client = value();
    else if (flag == "--capture") captures.emplace_back(value());
    else {
      std::cerr << "unknown argument " << flag << "\n";
      return 2;
    }
  }

  test_support::MemoryKeychain keychain;
  overrides.keychain = &keychain;
  network::testing::set_overrides(overrides);
  auto credential = network::credential(account);
  if (!credential || !credential->set_password("t0ken-for-tests")) return 2;
  auto store = store::Store::open(data);
  if (!store) {
    std::cerr << "store: " << store.error().debug() << "\n";
    return 2;
  }

  if (!captures.empty()) {
    model::Destination destination;
    destination.client_uuid = client;
    destination.client_name = "Harlow & Sons";
    destination.folder_name = "Harlow & Sons";
    destination.destination = "root";
    if (auto captured = spool::capture_batch(*store, account.id(), captures, destination); !captured) {
      std::cerr << "capture: " << captured.error().debug() << "\n";
      return 3;
    }
  }

  // As the program's pool for blocking work; its jobs end before the driver.
  asio::thread_pool background(1);
  worker::Context context{
      .account = [&account]() -> model::Result<model::Account> { return account; },
      .notify = [](const std::string& title, const std::string& body) {
        std::cout << "notice: " << title << " | " << body << std::endl;
      },
      .changed = [] {},
      .wall_clock = watched::system_seconds,
      .in_background = [&background](std::function<void()> job) { asio::post(background, std::move(job)); },
  };
  struct NoProbe : open_files::OpenFiles {
    open_files::Presence presence(const std::filesystem::path&) override { return open_files::Presence::Unsure; }
  } probe;
  worker::Worker worker(context, *store, probe, [] { return worker::Worker::Duration(0); });

  asio::io_context io;
  const std::string id = account.id();
  worker::repeat(io.get_executor(), std::chrono::milliseconds(pause_ms), [&] {
    worker.pass();
    if (settled(*store, id)) io.stop();
  });
  io.run();
  background.join();
  return 0;
}
