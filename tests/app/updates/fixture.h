/*
 * Gives each update test a program file in a temporary folder, a signing key, a feed server and a
 * Context wired to all three. A test publishes a package with offer, runs the updates functions on
 * context and then looks at slot, program, changed, notifications and logged. The callbacks in
 * context write to these members through this.
 */
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/updates/updates.h"
#include "feed_server.h"
#include "signer.h"
#include "support/temp_dir.h"

namespace updates_test {

using Bytes = std::vector<std::uint8_t>;

// Both begin with the four bytes of the ELF magic number, so they look like programs. The rest
// differs, so that a replaced file can be told from the old one.
inline const Bytes old_program = {0x7f, 'E', 'L', 'F', 'o', 'l', 'd'};
inline const Bytes new_program = {0x7f, 'E', 'L', 'F', 'n', 'e', 'w', ' ', 'b', 'u', 'i', 'l', 'd'};

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string error_text(const model::Error& error) { return error.text(); }

// A trusted comment as a release signs it: it names the package's version.
inline std::string version_comment(const std::string& version) { return "timestamp:1700000000\tversion:" + version; }

// A running program of the current version, a signing key and its feed.
class UpdateFixture : public ::testing::Test {
 protected:
  UpdateFixture() {
    write_bytes(program, old_program);
    // An unusual mode, so that a test can see whether the file put in its place keeps it.
    std::filesystem::permissions(program, std::filesystem::perms(0750));
  }

  // The feed offers `version`, the package is `package` signed as given, or
  // else signed for that version.
  void offer(const std::string& version, const Bytes& package = new_program, const std::string& signature = "") {
    // answer_package also sets status 200 and ends a stream, so a test that wants another answer
    // must set it after offer. An empty signature means "sign it here".
    server.answer_package(package);
    server.answer_manifest(200, platform_manifest(version, server.url("/package"),
                                                  signature.empty() ? sign(package, version) : signature));
  }

  // `package` signed as a release of `version`.
  std::string sign(const Bytes& package, const std::string& version = "0.2.0", Form form = Form::prehashed) const {
    return signer.sign(package, form, version_comment(version));
  }

  // Returns void because ASSERT_TRUE leaves a function with a plain return.
  void empty_slot() {
    auto locked = updates::ready(slot);
    ASSERT_TRUE(locked.ok());
    (*locked)->reset();
  }

  // Names come in the iterator's order, which is unspecified, so sort them before comparing more
  // than one.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are initialised in the order they are declared. program needs folder, and context
  // needs signer, server, program and slot, so it has to stay below them.
  Signer signer;
  FeedServer server;
  test_support::TempDir folder;
  std::filesystem::path program = folder.path() / "corvanta";
  updates::ReadySlot slot;
  int changed = 0;
  std::vector<std::pair<std::string, std::string>> notifications;
  // The first cause of each failure logged.
  std::vector<std::string> logged;
  updates::Context context{
      .ready_update = slot,
      .config = {.feed = server.url(manifest_path),
                 .public_key = signer.public_key(),
                 .current_version = "0.1.11",
                 .schemes = updates::Schemes::http_and_https},
      .installation = {.program = program, .arguments = {"corvanta"}},
      .changed = [this] { ++changed; },
      .notify = [this](const std::string& title, const std::string& body) { notifications.emplace_back(title, body); },
      .log_failure =
          [this](const model::Error& error) { logged.push_back(error.causes().empty() ? "" : error.causes().front()); },
  };
};

}  // namespace updates_test
