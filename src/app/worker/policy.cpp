#include "app/worker/policy.h"

#include <algorithm>
#include <limits>

namespace worker {
namespace {

constexpr std::uint32_t final_attempt = 6;
constexpr const char* version_conflict = "This file changed in Corvanta after you opened it";

bool refused(const model::Error& error) {
  using Kind = model::Error::Kind;
  return error.is(Kind::SignInRejected) || error.is(Kind::Invalid) ||
         (error.is(Kind::Api) && error.status() >= 400 && error.status() <= 499);
}

Notice upload_failed(const model::QueueItem& item) {
  return {item.file_name + " didn't upload", "Open Corvanta to retry."};
}

// A final failure: the item is failed; a new version also moves its edit.
void give_up(Verdict& verdict, const model::Error& error) {
  model::QueueItem& item = verdict.item;
  item.state = model::QueueState::Failed;
  if (!item.version_of) {
    verdict.notice = upload_failed(item);
  } else if (error.is(model::Error::Kind::Api) && error.status() == 409) {
    item.error = version_conflict;
    verdict.edit = EditMove::Conflict;
    verdict.notice = Notice{item.file_name + " wasn't saved to Corvanta",
                            "It changed in Corvanta after you opened it. Open Corvanta to keep your changes as a copy."};
  } else {
    verdict.edit = EditMove::Failed;
    verdict.notice = Notice{item.file_name + " wasn't saved to Corvanta", "Check your connection, then retry in Corvanta."};
  }
}

}  // namespace

std::uint64_t back_off(std::uint32_t attempts, std::uint64_t longest) {
  if (attempts >= 63) return longest;
  return std::min<std::uint64_t>(std::uint64_t{1} << attempts, longest);
}

Notice keychain_unreachable_notice() {
  return {"Uploads are waiting",
          "The keyring that holds your sign-in can't be reached yet. They upload by themselves once it can."};
}

bool waiting(std::uint64_t retry_at, std::uint64_t now) {
  return retry_at > now && retry_at - now <= longest_cancel_wait;
}

Verdict judge(const model::QueueItem& listed, model::QueueItem item, const model::Error& error, std::uint64_t now) {
  using Kind = model::Error::Kind;
  Verdict verdict;
  verdict.item = std::move(item);
  model::QueueItem& out = verdict.item;

  // Only an upload the workspace had opened can expire; before that a 410 is
  // the start call's own refusal (the file is gone) and restarting would
  // only meet it again, pass after pass.
  if (error.is(Kind::Api) && error.status() == 410 && out.state == model::QueueState::Uploading && out.session) {
    out.restart_expired_upload();
    return verdict;
  }

  if (error.is(Kind::TwoFactorSetupRequired)) {
    // Compared with the error the item held before this try: the processing
    // clears `error` when it starts the upload.
    if (listed.error != error.text()) {
      verdict.notice = Notice{"Uploads are waiting",
                              "Your workspace requires two-factor authentication. Set it up on the Corvanta website "
                              "and they upload by themselves."};
    }
    out.wait_for_two_factor(now);
    return verdict;
  }

  const bool cancelling = out.state == model::QueueState::Cancelling;
  if (out.attempts < std::numeric_limits<std::uint32_t>::max()) ++out.attempts;
  out.error = error.text();
  if (!refused(error) && out.attempts < final_attempt) {
    out.state = model::QueueState::Queued;
    out.retry_at = now + back_off(out.attempts, std::numeric_limits<std::uint64_t>::max());
    return verdict;
  }

  if (cancelling) {
    // The cancel flag brings a failed item back once it is due; without a
    // wait of its own it would come back, and be told, on every pass.
    out.retry_at = now + back_off(out.attempts, longest_cancel_wait);
    const bool told = listed.state == model::QueueState::Failed;
    give_up(verdict, error);
    if (told) verdict.notice.reset();
    return verdict;
  }
  give_up(verdict, error);
  return verdict;
}

}  // namespace worker
