#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace updates {

// What the feed offers: the new version as text, the package's address and
// the package's signature (base64 of a minisign signature file).
struct Release {
  std::string version;
  std::string url;
  std::string signature;
};

// The feed entry for this computer's kind, "linux-" and the processor.
std::string_view platform_target();

// Reads a feed manifest. When it has "platforms", the package is the entry
// under `target` there; otherwise "url" and "signature" stand at the top
// level. "notes" and "pub_date" are not needed and not read.
std::optional<Release> read_manifest(std::string_view text, std::string_view target);

}  // namespace updates
