/*
 * Moves an update from the feed into the ready slot and from there over the program file. `fetch`
 * checks, downloads and stores; `install` takes the update out, verifies it again and replaces the
 * program. The slot is locked only for short looks and changes, so neither the network nor the
 * disk work holds up another user of it.
 */
#include "app/updates/updates.h"

#include "app/updates/minisign.h"
#include "app/updates/signed_version.h"
#include "app/updates/texts.h"

namespace updates {

std::optional<std::string> waiting(ReadySlot& slot) {
  auto locked = slot.lock();
  // `*locked` is the holder and `**locked` the optional update inside it. The version is copied
  // out while the lock is held.
  if (!locked || !**locked) return std::nullopt;
  return (**locked)->update.version;
}

model::Result<ReadySlot::Locked> ready(ReadySlot& slot) {
  auto locked = slot.lock();
  if (!locked) return model::Error::invalid(text::unavailable);
  return std::move(*locked);
}

model::Result<std::optional<std::string>> fetch(const Context& context) {
  // An update already waiting is answered without asking the feed again.
  if (auto version = waiting(context.ready_update)) return version;

  auto client = updater(context.config);
  if (!client) return std::move(client).error();
  auto release = client->check();
  if (!release) return std::move(release).error();
  if (!*release) return std::optional<std::string>();
  auto package = client->download(**release);
  if (!package) {
    // A validly signed package refused for its version means a feed that is
    // broken or hostile: worth a line, unlike a download that failed.
    if (!package.error().causes().empty()) context.log_failure(package.error());
    return std::move(package).error();
  }

  // Copied now, because the release is moved into the slot below.
  std::string version = (*release)->version;
  {
    auto slot = ready(context.ready_update);
    if (!slot) return std::move(slot).error();
    **slot = Ready{std::move(**release), std::move(*package)};
  }
  // Called after the lock is gone: the mutex is not recursive, so a listener that asked for the
  // waiting version would otherwise block itself.
  context.changed();
  return std::optional<std::string>(std::move(version));
}

model::Result<bool> install(const Context& context) {
  std::optional<Ready> taken;
  {
    auto slot = ready(context.ready_update);
    if (!slot) return std::move(slot).error();
    // The swap empties the slot under the lock. Every later return therefore leaves nothing
    // waiting.
    taken.swap(**slot);
  }
  if (!taken) return false;

  auto key = parse_public_key(context.config.public_key);
  auto running = parse_version(context.config.current_version);
  // The comment is present only if the signature verified, so a bad key and a bad signature both
  // end in the check below.
  auto comment = key ? verified_comment(*key, taken->bytes, taken->update.signature) : std::nullopt;
  if (!running || !comment) return model::Error::invalid(text::install_failed);
  if (auto refusal = version_refusal(*comment, taken->update.version, *running)) {
    auto refused = model::Error::invalid(text::install_failed, std::move(*refusal));
    context.log_failure(refused);
    return refused;
  }
  if (!replace_program(context.installation.program, taken->bytes)) return model::Error::invalid(text::install_failed);
  return true;
}

}  // namespace updates
