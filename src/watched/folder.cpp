#include "watched/folder.h"

#include "watched/listing.h"
#include "watched/pdf_name.h"
#include "watched/wall_clock.h"

namespace watched {

model::Result<WatchedFolder> start_watching(const std::filesystem::path& path) {
  auto names = entry_names(path);
  if (!names) return std::move(names).error();
  std::set<std::string> existing;
  // The entry's kind is not looked at: a folder named x.pdf is noted too.
  for (const std::string& name : *names) {
    if (auto pdf = pdf_name(path / name)) existing.insert(std::move(*pdf));
  }
  return WatchedFolder{path, system_seconds(), std::move(existing)};
}

}  // namespace watched
