#include "app/commands/application.h"

namespace commands {

Reply check_update(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto version = host.fetch_update();
  if (!version) return Reply::error(version.error());
  return *version ? Reply::value(**version) : Reply::null();
}

}  // namespace commands
