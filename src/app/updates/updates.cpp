#include "app/updates/updates.h"

#include "app/updates/minisign.h"
#include "app/updates/texts.h"

namespace updates {

std::optional<std::string> waiting(ReadySlot& slot) {
  auto locked = slot.lock();
  if (!locked || !**locked) return std::nullopt;
  return (**locked)->update.version;
}

model::Result<ReadySlot::Locked> ready(ReadySlot& slot) {
  auto locked = slot.lock();
  if (!locked) return model::Error::invalid(text::unavailable);
  return std::move(*locked);
}

model::Result<std::optional<std::string>> fetch(const Context& context) {
  if (auto version = waiting(context.ready_update)) return version;

  auto client = updater(context.config);
  if (!client) return std::move(client).error();
  auto release = client->check();
  if (!release) return std::move(release).error();
  if (!*release) return std::optional<std::string>();
  auto package = client->download(**release);
  if (!package) return std::move(package).error();

  std::string version = (*release)->version;
  {
    auto slot = ready(context.ready_update);
    if (!slot) return std::move(slot).error();
    **slot = Ready{std::move(**release), std::move(*package)};
  }
  context.changed();
  return std::optional<std::string>(std::move(version));
}

model::Result<bool> install(const Context& context) {
  std::optional<Ready> taken;
  {
    auto slot = ready(context.ready_update);
    if (!slot) return std::move(slot).error();
    taken.swap(**slot);
  }
  if (!taken) return false;

  auto key = parse_public_key(context.config.public_key);
  if (!key || !verify(*key, taken->bytes, taken->update.signature) ||
      !replace_program(context.installation.program, taken->bytes)) {
    return model::Error::invalid(text::install_failed);
  }
  return true;
}

}  // namespace updates
