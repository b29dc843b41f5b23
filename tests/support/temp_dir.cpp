/*
 * Makes a uniquely named folder on construction and deletes it on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
  // Replaces the X's in place, so the string must be writable.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Removal needs the owner's rights, which a test may have taken away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
