#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/identity/attempt.h"
#include "model/account.h"
#include "model/result.h"
#include "platform/opener/opener.h"
#include "store/store.h"

namespace identity {

// What sign-in needs of the application.
struct Context {
  const store::Store& store;
  PendingSignIn& pending;
  // Runs `write` (the account's keychain item and the stored
  // "active_account") and, once it succeeds, makes the account the signed-in
  // one of the application state: all while no sign-out checks or writes, so
  // that none undoes half of it.
  std::function<model::Status(const model::Account&, const std::function<model::Status()>& write)> set_account;
  // Send "desktop:changed", and "desktop:sign-in-failed" with an error's
  // text, to the page.
  std::function<void()> emit_changed;
  std::function<void(const std::string& text)> emit_sign_in_failed;
  // Appends a line to the failure log.
  std::function<void(const std::string& label, const model::Error& error)> log_failure;
  // Shows, un-minimises and focuses the main window.
  std::function<void()> show;
  platform::opener::Opener& opener;
  // The monotonic clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// Starts a browser sign-in to the workspace at `typed`: keeps a new attempt
// (dropping any earlier one) and opens the workspace's sign-in page with its
// state and code challenge.
model::Status begin(const Context& context, std::string_view typed);

// Completes the pending sign-in with the link the browser handed back:
// exchanges its code for a token and the account, keeps the token in the
// keychain and the account as "active_account", makes it the signed-in
// account, sends "desktop:changed" and shows the window.
model::Status exchange(const Context& context, std::string_view link);

// The sign-in task run for each received link: `exchange`, and on failure
// one failure-log line labelled "sign-in" and "desktop:sign-in-failed" with
// the error's text.
void complete_sign_in(const Context& context, std::string_view link);

// This installation's name towards the workspace: the setting "device_id",
// made (a random UUID) and stored on first use.
model::Result<std::string> device_id(const store::Store& store);

}  // namespace identity
