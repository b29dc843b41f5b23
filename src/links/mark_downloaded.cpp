#include "links/mark_downloaded.h"

#include <chrono>
#include <cstdio>

#include "platform/xattr/attributes.h"

namespace links {

std::string download_mark_value(std::uint64_t seconds) {
  char value[64];
  std::snprintf(value, sizeof value, "0081;%08llx;Corvanta;", static_cast<unsigned long long>(seconds));
  return value;
}

model::Status mark_downloaded(const std::filesystem::path& path) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  auto value = download_mark_value(seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));

  using How = platform::xattr::Written::How;
  if (platform::xattr::write_user(path, download_mark, value).how == How::Failed) {
    return model::Error::invalid("This file couldn't be prepared for editing");
  }
  return {};
}

}  // namespace links
