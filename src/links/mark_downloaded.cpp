/*
 * Writes the origin into the file's user attribute and reports an error only when the write's
 * outcome is `Failed`.
 */
#include "links/mark_downloaded.h"

#include "platform/xattr/attributes.h"

namespace links {

model::Status mark_downloaded(const std::filesystem::path& path, std::string_view origin) {
  using How = platform::xattr::Written::How;
  if (platform::xattr::write_user(path, download_mark, origin).how == How::Failed) {
    return model::Error::invalid("This file couldn't be prepared for editing");
  }
  return {};
}

}  // namespace links
