/*
 * Plays the application for the commands, with a real store, an account that can be set and
 * cleared, scripted updates and thread pools whose threads can be told apart. call sends a command
 * through invoke and blocks until its reply arrives. The command may hand work to the spawn
 * methods, which note the running thread's id before the job starts so that the on_ checks can
 * answer from inside it. Separate mutexes guard the account data, the update script and the thread
 * ids.
 */
#include "fake_host.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <future>

#include "model/paths.h"

namespace commands_test {
namespace {

store::Store open_store(const std::filesystem::path& folder) {
  auto store = store::Store::open(folder);
  // Throws because store_ is built in the constructor's initializer list, where no error can be
  // returned.
  if (!store) throw std::runtime_error("the test store could not open: " + store.error().debug());
  return std::move(store).value();
}

}  // namespace

// Relies on temp being declared before store_, since members are built in the order of their
// declaration.
FakeHost::FakeHost() : store_(open_store(temp.path() / "data")) {}

FakeHost::~FakeHost() {
  // Joining lets queued jobs finish while the members they use still exist. The pools' own
  // destructors would stop them and drop jobs that had not started.
  workers_.join();
  dialogs_.join();
  blocking_.join();
  network_.join();
}

model::Result<model::Account> FakeHost::account() {
  std::lock_guard lock(mutex_);
  if (!account_) return model::Error::invalid("Sign in to continue");
  return *account_;
}

void FakeHost::clear_account() {
  std::lock_guard lock(mutex_);
  account_.reset();
}

void FakeHost::sign_in(model::Account account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}

std::optional<model::Account> FakeHost::signed_in() {
  std::lock_guard lock(mutex_);
  return account_;
}

// All or nothing: with a and b dropped, asking for a and c returns false and keeps both, while
// asking for a returns true and leaves b.
bool FakeHost::take_dropped(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return true;
  std::lock_guard lock(mutex_);
  auto contains = [](const auto& set, const auto& path) {
    return std::any_of(set.begin(), set.end(), [&](const auto& p) { return model::same_path(p, path); });
  };
  for (const auto& path : paths) {
    if (!contains(dropped_, path)) return false;
  }
  // Removes each match, so a path dropped twice is gone after one take.
  std::erase_if(dropped_, [&](const auto& p) { return contains(paths, p); });
  return true;
}

void FakeHost::drop(std::vector<std::filesystem::path> paths) {
  std::lock_guard lock(mutex_);
  dropped_.insert(dropped_.end(), paths.begin(), paths.end());
}

std::vector<std::filesystem::path> FakeHost::dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

model::Status FakeHost::begin_sign_in(std::string_view typed) {
  std::lock_guard lock(update_mutex);
  sign_ins.emplace_back(typed);
  return {};
}

std::optional<std::string> FakeHost::waiting_update() {
  // Counted before the lock, so a test that holds update_mutex can still see that a call has
  // arrived.
  ++updates_asked;
  std::lock_guard lock(update_mutex);
  return waiting;
}

model::Result<std::optional<std::string>> FakeHost::fetch_update() {
  // With no script set, the fetch succeeds and reports no update.
  if (!fetch) return std::optional<std::string>();
  return fetch();
}

model::Result<bool> FakeHost::install_update() {
  if (!install) return false;
  return install();
}

void FakeHost::log_failure(const std::string& label, const model::Error& error) {
  std::lock_guard lock(mutex_);
  logged_.emplace_back(label, error.text());
}

std::vector<std::pair<std::string, std::string>> FakeHost::logged() {
  std::lock_guard lock(mutex_);
  return logged_;
}

void FakeHost::spawn(std::function<void()> task) {
  asio::post(workers_, [this, task = std::move(task)] {
    {
      std::lock_guard lock(threads_mutex_);
      // The id is stored before the task runs, so on_worker is already true inside it. The lock
      // ends with this block because on_worker takes the same mutex.
      worker_threads_.insert(std::this_thread::get_id());
    }
    task();
  });
}

bool FakeHost::spawn_blocking(std::function<void()> job) {
  // A refused job is dropped without running, and false is the only sign of it.
  if (out_of_threads_) return false;
  asio::post(blocking_, [this, job = std::move(job)] {
    {
      std::lock_guard lock(threads_mutex_);
      blocking_threads_.insert(std::this_thread::get_id());
    }
    job();
  });
  return true;
}

bool FakeHost::spawn_network(std::function<void()> job, std::function<void()> late) {
  if (out_of_threads_) return false;
  if (network_busy_) {
    // The job is dropped and late runs on the workers instead. The result is still true because
    // the request was accepted and gets an answer.
    asio::post(workers_, std::move(late));
    return true;
  }
  asio::post(network_, [this, job = std::move(job)] {
    {
      std::lock_guard lock(threads_mutex_);
      network_threads_.insert(std::this_thread::get_id());
    }
    job();
  });
  return true;
}

bool FakeHost::spawn_dialog(std::function<void()> job) {
  if (out_of_threads_) return false;
  asio::post(dialogs_, [this, job = std::move(job)] {
    {
      std::lock_guard lock(threads_mutex_);
      dialog_threads_.insert(std::this_thread::get_id());
    }
    job();
  });
  return true;
}

bool FakeHost::on_worker() const {
  std::lock_guard lock(threads_mutex_);
  return worker_threads_.contains(std::this_thread::get_id());
}

bool FakeHost::on_blocking_pool() const {
  std::lock_guard lock(threads_mutex_);
  return blocking_threads_.contains(std::this_thread::get_id());
}

bool FakeHost::on_network_lane() const {
  std::lock_guard lock(threads_mutex_);
  return network_threads_.contains(std::this_thread::get_id());
}

// Takes an id instead of asking about the current thread, so a test can check the ids FakeDesktop
// recorded earlier.
bool FakeHost::dialog_thread(std::thread::id thread) const {
  std::lock_guard lock(threads_mutex_);
  return dialog_threads_.contains(thread);
}

commands::Reply FakeHost::call(std::string_view name, const nlohmann::json& args) {
  // The callback shares ownership of the promise, so a reply that comes after the timeout still
  // has somewhere to go.
  auto answered = std::make_shared<std::promise<commands::Reply>>();
  auto reply = answered->get_future();
  const bool handled = commands::invoke(*this, name, args, [answered](commands::Reply r) { answered->set_value(std::move(r)); });
  if (!handled) return commands::Reply::failure("not handled");
  if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << name << " gave no reply";
    return commands::Reply::failure("no reply");
  }
  return reply.get();
}

model::Account account(std::string origin, std::string user) {
  return model::Account{std::move(origin), std::move(user), "tenant-1", "Ada Lovelace", "Acme Accounting"};
}

}  // namespace commands_test
