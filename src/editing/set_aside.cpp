#include "editing/set_aside.h"

#include <system_error>

#include "editing/local_copy.h"

namespace editing {

model::Result<std::optional<SetAside>> SetAside::folder_of(const std::filesystem::path& store_directory,
                                                           const std::filesystem::path& local_path) {
  if (!trusted_copy(store_directory, local_path)) return std::optional<SetAside>();
  auto folder = local_path.parent_path();
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return std::optional<SetAside>();

  auto aside = folder;
  aside += ".removing";
  std::filesystem::remove_all(aside, error);  // a leftover of an earlier attempt
  std::filesystem::rename(folder, aside, error);
  if (error) return model::Error::invalid("Close the file in its app first, then try again");
  return std::optional<SetAside>(SetAside{std::move(folder), std::move(aside)});
}

void SetAside::put_back(SetAside set_aside) {
  std::error_code ignored;
  std::filesystem::rename(set_aside.aside, set_aside.session_folder, ignored);
}

void SetAside::discard() const {
  std::error_code ignored;
  std::filesystem::remove_all(aside, ignored);
}

}  // namespace editing
