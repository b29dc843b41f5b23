/*
 * Drives the whole update path against a loopback feed. fetch reads the manifest, downloads and
 * checks the package and leaves it in the slot; install takes it from there, checks it again and
 * replaces the program file. Errors are compared by their text, which shows the stage where a case
 * stopped. Cases in one loop share a fixture, so each has to leave the slot empty for the next.
 */
#include "app/updates/updates.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/updates/texts.h"
#include "fixture.h"

namespace {

using updates_test::Bytes;
using updates_test::Form;
using updates_test::Signer;
using updates_test::error_text;
using updates_test::new_program;
using updates_test::old_program;
using updates_test::platform_manifest;
using updates_test::read_bytes;

using UpdatesTest = updates_test::UpdateFixture;

TEST_F(UpdatesTest, NothingNewerLeavesNoTrace) {
  struct Case {
    int status;
    const char* version;
  };
  // The running version is 0.1.11. Build metadata does not count in semantic-version order, so
  // 0.1.11+b.7 is equal to it, and the prerelease 0.1.11-rc.1 sorts below it.
  const Case cases[] = {{204, nullptr},   {200, "0.1.11"},      {200, "0.1.10"},
                        {200, "0.0.99"},  {200, "0.1.11+b.7"},  {200, "0.1.11-rc.1"}};
  for (const auto& c : cases) {
    if (c.version) offer(c.version);
    else server.answer_manifest(204, "");
    auto fetched = updates::fetch(context);
    ASSERT_TRUE(fetched.ok()) << (c.version ? c.version : "204");
    EXPECT_FALSE(fetched->has_value());
  }
  // One manifest request for each case shows that fetch asks afresh while nothing waits. The
  // package is served for the 200 cases, yet it is not requested.
  EXPECT_EQ(server.manifest_requests(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(server.package_requests(), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(updates::waiting(slot));
}

TEST_F(UpdatesTest, NewerVersionWaitsAndStopsFurtherRequests) {
  offer("0.2.0");
  auto fetched = updates::fetch(context);
  ASSERT_TRUE(fetched.ok()) << error_text(fetched.error());
  EXPECT_EQ(*fetched, std::optional<std::string>("0.2.0"));
  EXPECT_EQ(updates::waiting(slot), std::optional<std::string>("0.2.0"));
  EXPECT_EQ(changed, 1);
  {
    // The inner scope lets go of the slot before the next fetch, which uses it too.
    auto locked = updates::ready(slot);
    ASSERT_TRUE(locked.ok());
    ASSERT_TRUE(**locked);
    EXPECT_EQ((*locked)->value().bytes, new_program);
  }

  // This offer goes unseen: while 0.2.0 waits, fetch answers from the slot, so both request counts
  // and changed stay at 1.
  offer("0.3.0");
  auto again = updates::fetch(context);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, std::optional<std::string>("0.2.0"));
  EXPECT_EQ(server.manifest_requests(), 1);
  EXPECT_EQ(server.package_requests(), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(notifications.empty());
}

TEST_F(UpdatesTest, BothSignatureFormsAreAccepted) {
  for (Form form : {Form::plain, Form::prehashed}) {
    offer("0.2.0", new_program, sign(new_program, "0.2.0", form));
    auto fetched = updates::fetch(context);
    ASSERT_TRUE(fetched.ok()) << error_text(fetched.error());
    EXPECT_EQ(updates::waiting(slot), std::optional<std::string>("0.2.0"));
    // Without this the second form would not be downloaded, because fetch stops at a waiting
    // update.
    empty_slot();
  }
}

TEST_F(UpdatesTest, PackagesThatFailTheirCheckAreNeverStored) {
  Signer other;
  Bytes tampered = new_program;
  tampered.back() ^= 1;
  std::string file = updates_test::unbase64(sign(new_program));
  // The search starts after the first line, because "untrusted comment: " contains the same words.
  // They are 17 characters long, so the "x" lands right at the start of the comment's own text.
  auto comment = file.find("trusted comment: ", file.find('\n'));
  std::string edited_comment = updates_test::base64(file.insert(comment + 17, "x"));
  // The signature covers all 4,096 bytes and is valid, so only the limit of 1,024 can refuse this
  // package.
  Bytes large(4096, 'x');
  large[0] = 0x7f;

  struct Case {
    const char* what;
    Bytes served;
    std::string signature;
    int status = 200;
    // 512 shifted left by 20 bits is 536,870,912 bytes, or 512 MiB.
    std::size_t limit = std::size_t{512} << 20;
  };
  // The other key signs with the right version comment, so the key is the only thing wrong in that
  // case.
  const Case cases[] = {
      {"tampered package", tampered, sign(new_program)},
      {"another key", new_program, other.sign(new_program, Form::prehashed, updates_test::version_comment("0.2.0"))},
      {"edited trusted comment", new_program, edited_comment},
      {"package missing", new_program, sign(new_program), 404},
      {"package over the limit", large, sign(large), 200, 1024},
  };
  for (const auto& c : cases) {
    offer("0.2.0", new_program, c.signature);
    // Has to follow offer, which itself serves new_program with status 200.
    server.answer_package(c.served, c.status);
    context.config.package_limit = c.limit;
    auto fetched = updates::fetch(context);
    ASSERT_FALSE(fetched.ok()) << c.what;
    EXPECT_EQ(error_text(fetched.error()), updates::text::download_failed) << c.what;
    EXPECT_FALSE(updates::waiting(slot)) << c.what;
  }
  // Each case got as far as requesting the package, so the refusals come from the download or its
  // check and not from the manifest.
  EXPECT_EQ(server.package_requests(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(changed, 0);
  // None of these failures goes to log_failure, unlike a wrong signed version.
  EXPECT_TRUE(logged.empty());
}

TEST_F(UpdatesTest, APackageSignedForAnotherVersionIsRefusedAndLogged) {
  struct Case {
    const char* what;
    std::string offered;
    std::string comment;
    const char* reason;
  };
  // The fixture's own key signs all four packages, so only the trusted comment is at fault.
  // 0.2.0+rebuilt has the same precedence as 0.2.0 and is still refused, so equal precedence is
  // not enough.
  const Case cases[] = {
      {"an old release offered as new", "9.9.9", updates_test::version_comment("0.1.5"), "signed as version 0.1.5"},
      {"a signature that names no version", "0.2.0", "timestamp:1700000000", "names no single version"},
      {"a signature that names two", "0.2.0", "version:0.2.0 version:0.2.0", "names no single version"},
      {"a version that is only alike", "0.2.0", "version:0.2.0+rebuilt", "signed as version 0.2.0+rebuilt"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the single entry expected below belongs to this one.
    logged.clear();
    offer(c.offered, new_program, signer.sign(new_program, Form::prehashed, c.comment));
    auto fetched = updates::fetch(context);
    ASSERT_FALSE(fetched.ok()) << c.what;
    EXPECT_EQ(error_text(fetched.error()), updates::text::download_failed) << c.what;
    EXPECT_FALSE(updates::waiting(slot)) << c.what;
    ASSERT_EQ(logged.size(), 1u) << c.what;
    // The user's text is the same for every cause; the reason appears only in the log.
    EXPECT_NE(logged[0].find(c.reason), std::string::npos) << c.what << ": " << logged[0];
  }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(notifications.empty());
  EXPECT_EQ(read_bytes(program), old_program);
}

TEST_F(UpdatesTest, InstallChecksTheSignedVersionAgain) {
  struct Case {
    const char* what;
    std::string version;
    std::string signed_as;
  };
  // The slot is filled by hand, past the checks in fetch, so install has to find the fault itself.
  // In the last case the slot says 0.2.0 while the signature says 0.1.5.
  const Case cases[] = {
      {"waiting as the running version", "0.1.11", "0.1.11"},
      {"waiting as an older one", "0.1.5", "0.1.5"},
      {"waiting under another number than signed", "0.2.0", "0.1.5"},
  };
  for (const auto& c : cases) {
    logged.clear();
    {
      auto locked = updates::ready(slot);
      ASSERT_TRUE(locked.ok());
      **locked = updates::Ready{{c.version, server.url("/package"), sign(new_program, c.signed_as)}, new_program};
    }
    auto installed = updates::install(context);
    ASSERT_FALSE(installed.ok()) << c.what;
    EXPECT_EQ(error_text(installed.error()), updates::text::install_failed) << c.what;
    EXPECT_EQ(logged.size(), 1u) << c.what;
    // A refused package is also taken out of the slot, so a later install does not meet it again.
    EXPECT_FALSE(updates::waiting(slot)) << c.what;
    EXPECT_EQ(read_bytes(program), old_program) << c.what;
  }
}

TEST_F(UpdatesTest, StreamPastTheLimitIsCutOff) {
  constexpr std::size_t chunk = 64 * 1024;
  constexpr std::size_t chunks = 512;  // 32 MiB, far more than loopback buffers hold
  offer("0.2.0");
  server.stream_package(chunk, chunks);
  // The limit equals one chunk, so the first piece fits and the second goes past it. No length is
  // announced, so the excess shows only while the body arrives.
  context.config.package_limit = chunk;
  auto fetched = updates::fetch(context);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(error_text(fetched.error()), updates::text::download_failed);
  // Fewer pieces written than planned shows that the client broke off, instead of reading all of
  // it and refusing afterwards.
  EXPECT_LT(server.chunks_sent(), chunks);
  EXPECT_FALSE(updates::waiting(slot));
}

TEST_F(UpdatesTest, FeedFailuresAreCheckFailures) {
  // Good in every respect, so the 500 and 302 cases fail on their status alone.
  std::string valid = platform_manifest("0.2.0", server.url("/package"), sign(new_program));
  struct Case {
    const char* what;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"server error", 500, valid},
      {"redirect", 302, valid},
      {"not JSON", 200, "{\"version\":"},
      {"no entry for this computer", 200, R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"u","signature":"s"}}})"},
      {"version not semantic", 200, platform_manifest("v0.2.0", server.url("/package"), sign(new_program))},
  };
  // The package is there to be fetched, so a count of zero at the end means that fetch did not ask
  // for it.
  server.answer_package(new_program);
  for (const auto& c : cases) {
    server.answer_manifest(c.status, c.body);
    auto fetched = updates::fetch(context);
    ASSERT_FALSE(fetched.ok()) << c.what;
    EXPECT_EQ(error_text(fetched.error()), updates::text::check_failed) << c.what;
  }
  EXPECT_EQ(server.package_requests(), 0);
  EXPECT_FALSE(updates::waiting(slot));
}

TEST_F(UpdatesTest, UnusableSettingsFailBeforeAnyRequest) {
  struct Case {
    const char* what;
    std::string feed;
    updates::Schemes schemes;
    std::string key;
    std::string version;
    const char* text;
  };
  const std::string feed = server.url(updates_test::manifest_path);
  const std::string key = signer.public_key();
  const auto both = updates::Schemes::http_and_https;
  // Each case spoils one setting. A bad feed address gives address_invalid, a bad key or running
  // version gives unavailable. "0.1" lacks the patch number that a semantic version needs.
  const Case cases[] = {
      {"feed not an address", "not an address", both, key, "0.1.11", updates::text::address_invalid},
      {"feed without host", "https://", both, key, "0.1.11", updates::text::address_invalid},
      {"feed of another scheme", "ftp://127.0.0.1/latest.json", both, key, "0.1.11", updates::text::address_invalid},
      {"plain feed where only HTTPS goes", feed, updates::Schemes::https, key, "0.1.11",
       updates::text::address_invalid},
      {"key not a key", feed, both, "c29tZXRoaW5n", "0.1.11", updates::text::unavailable},
      {"running version unreadable", feed, both, key, "0.1", updates::text::unavailable},
  };
  // All four settings are written each time, so nothing carries over from the case before.
  for (const auto& c : cases) {
    context.config.feed = c.feed;
    context.config.schemes = c.schemes;
    context.config.public_key = c.key;
    context.config.current_version = c.version;
    auto fetched = updates::fetch(context);
    ASSERT_FALSE(fetched.ok()) << c.what;
    EXPECT_EQ(error_text(fetched.error()), c.text) << c.what;
  }
  EXPECT_EQ(server.manifest_requests(), 0);
}

TEST_F(UpdatesTest, BuiltInSettingsAreUsable) {
  auto config = updates::Config::built_in();
  EXPECT_TRUE(config.feed.ends_with("/desktop/stable/latest.json"));
  // Catches a base address joined with one slash too many. The "//" after the scheme does not
  // match as long as the host name does not begin with "desktop".
  EXPECT_EQ(config.feed.find("//desktop"), std::string::npos);
  EXPECT_EQ(config.public_key.size(), 152u);
  EXPECT_TRUE(updates::updater(config).ok());
}

TEST_F(UpdatesTest, PoisonedSlotMakesUpdatesUnavailable) {
  // The exception leaves the block while locked still holds the slot, and its destruction during
  // unwinding poisons the slot. From then on ready fails, even though an update had been put in.
  try {
    auto locked = updates::ready(slot);
    ASSERT_TRUE(locked.ok());
    **locked = updates::Ready{{"0.2.0", "u", "s"}, new_program};
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(updates::waiting(slot));
  auto locked = updates::ready(slot);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(error_text(locked.error()), updates::text::unavailable);
  auto installed = updates::install(context);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(error_text(installed.error()), updates::text::unavailable);

  offer("0.2.0");
  auto fetched = updates::fetch(context);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(error_text(fetched.error()), updates::text::unavailable);
  // waiting reports nothing for a poisoned slot, so fetch still downloads the package and fails
  // only afterwards.
  EXPECT_EQ(server.package_requests(), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(read_bytes(program), old_program);
}

TEST_F(UpdatesTest, InstallWithNothingWaitingDoesNothing) {
  auto installed = updates::install(context);
  ASSERT_TRUE(installed.ok());
  // Nothing to install is a success that carries false, which sets it apart from both an error and
  // an install that took place.
  EXPECT_FALSE(*installed);
  EXPECT_EQ(read_bytes(program), old_program);
}

TEST_F(UpdatesTest, InstallReplacesTheProgramFileWhole) {
  offer("0.2.0");
  ASSERT_TRUE(updates::fetch(context).ok());
  // A process still running the old program keeps reading the old file.
  std::ifstream running(program, std::ios::binary);
  // The inode number tells a new file from an old one written over. The stream opened above keeps
  // the old inode in use, so its number cannot be given to the new file.
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);

  auto installed = updates::install(context);
  ASSERT_TRUE(installed.ok()) << error_text(installed.error());
  EXPECT_TRUE(*installed);

  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  // The new file takes over the mode the fixture gave the old one; 07777 masks out the file-type
  // bits.
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  EXPECT_EQ(read_bytes(program), new_program);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(running), std::istreambuf_iterator<char>()), old_program);
  // No temporary file may be left beside the program.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"corvanta"});
  EXPECT_FALSE(updates::waiting(slot));
  // The install emptied the slot, so a second one finds nothing and changes nothing.
  auto again = updates::install(context);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
}

TEST_F(UpdatesTest, InstallThroughALinkReplacesTheFileItNames) {
  auto link = folder.path() / "link";
  std::filesystem::create_symlink(program, link);
  context.installation.program = link;
  offer("0.2.0");
  ASSERT_TRUE(updates::fetch(context).ok());
  auto installed = updates::install(context);
  ASSERT_TRUE(installed.ok()) << error_text(installed.error());
  // Replacing the link itself would leave a plain file in its place and the old program untouched,
  // so the link has to be resolved first.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(program), new_program);
}

TEST_F(UpdatesTest, FailedInstallLeavesTheProgramAndNothingWaiting) {
  Bytes changed_after_download = new_program;
  // Changes byte 5, behind the ELF magic number, so the data still looks like a program and the
  // signature check has to catch it.
  changed_after_download[5] ^= 1;
  // Correctly signed for 0.2.0, so its content is the only ground for refusing it.
  Bytes script = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
  std::filesystem::create_directory(folder.path() / "folder");

  struct Case {
    const char* what;
    Bytes bytes;
    std::string signature;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"package changed after download", changed_after_download, sign(new_program), program},
      {"signed package that is not a program", script, sign(script), program},
      {"program file missing", new_program, sign(new_program), folder.path() / "missing"},
      {"program path is a folder", new_program, sign(new_program), folder.path() / "folder"},
  };
  for (const auto& c : cases) {
    {
      auto locked = updates::ready(slot);
      ASSERT_TRUE(locked.ok());
      **locked = updates::Ready{{"0.2.0", server.url("/package"), c.signature}, c.bytes};
    }
    context.installation.program = c.target;
    auto installed = updates::install(context);
    ASSERT_FALSE(installed.ok()) << c.what;
    EXPECT_EQ(error_text(installed.error()), updates::text::install_failed) << c.what;
    EXPECT_FALSE(updates::waiting(slot)) << c.what;
    // Checked in each case, also where the install was aimed at another path.
    EXPECT_EQ(read_bytes(program), old_program) << c.what;
  }
  auto entries = folder_entries();
  std::sort(entries.begin(), entries.end());
  // Only the program and the folder made above remain: failed attempts leave no temporary file and
  // do not create "missing".
  EXPECT_EQ(entries, (std::vector<std::string>{"corvanta", "folder"}));
}

}  // namespace
