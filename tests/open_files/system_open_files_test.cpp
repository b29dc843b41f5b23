/*
 * Checks how presence() turns an lsof run, with its exit code, printed pids and duration, and any
 * lock files beside the document into Open, Closed or Unsure. Shell scripts play lsof, and probe()
 * asks a fresh SystemOpenFiles about one script and one document. Scripts report back through
 * files in the fixture's temporary folder, such as the arguments they received or the pids they
 * started. The last test runs the installed lsof against a second process that holds the document.
 */
#include "open_files/open_files.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

extern char** environ;

using namespace std::chrono_literals;
using open_files::Presence;
using open_files::SystemOpenFiles;

namespace {

class SystemOpenFilesTest : public ::testing::Test {
 protected:
  // A stand-in for lsof: a small shell script.
  std::filesystem::path script(const std::string& name, const std::string& body) {
    auto path = dir_.path() / name;
    // The unnamed stream closes the file at the end of this statement; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  std::filesystem::path document(const std::string& name) {
    // Documents get a folder of their own, so that nothing a script writes into dir_ lies beside
    // them, where lock files count.
    auto folder = dir_.path() / "copy";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << "content";
    return folder / name;
  }

  Presence probe(const std::filesystem::path& program, const std::filesystem::path& path,
                 std::chrono::milliseconds limit = 10s) {
    return SystemOpenFiles({{program}, limit}).presence(path);
  }

  std::string read(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  test_support::TempDir dir_;
};

// One script is asked about two documents, because silence counts for less with some types: no
// other holder means Closed for the .docx and only Unsure for the .pdf.
struct LsofCase {
  const char* what;
  const char* body;
  Presence office;  // for report.docx
  Presence other;   // for report.pdf
};

TEST_F(SystemOpenFilesTest, ReadsLsofByExitCodeAndHolders) {
  // $PPID is the process that started the script, here the test itself, so it stands for our own
  // pid. The last two cases exceed a pipe's usual 64 KiB on Linux: a child writing into a pipe
  // that nobody drains would block until the limit, and the answer would be Unsure.
  const LsofCase cases[] = {
      {"only our own pid", "echo $PPID\nexit 0", Presence::Closed, Presence::Unsure},
      {"our own pid padded, CRLF", "printf ' %s \\r\\n' $PPID\nexit 0", Presence::Closed, Presence::Unsure},
      {"another pid", "echo 1\nexit 0", Presence::Open, Presence::Open},
      {"ours and another", "echo $PPID\necho 1\nexit 0", Presence::Open, Presence::Open},
      {"nothing, exit 0", "exit 0", Presence::Closed, Presence::Unsure},
      {"nothing, exit 1", "exit 1", Presence::Closed, Presence::Unsure},
      {"output, exit 1", "echo 1\nexit 1", Presence::Unsure, Presence::Unsure},
      {"exit 2", "exit 2", Presence::Unsure, Presence::Unsure},
      {"killed by a signal", "kill -9 $$", Presence::Unsure, Presence::Unsure},
      {"200 KB on stderr", "head -c 200000 /dev/zero >&2\nexit 1", Presence::Closed, Presence::Unsure},
      {"50,000 lines of our own pid", "yes $PPID | head -n 50000\nexit 0", Presence::Closed, Presence::Unsure},
  };
  // The upper-case extension must count as an office type too; otherwise the silent cases would
  // answer Unsure here.
  auto office = document("REPORT.DOCX");
  auto other = document("report.pdf");
  int n = 0;
  for (const auto& c : cases) {
    auto lsof = script("lsof" + std::to_string(n++), c.body);
    EXPECT_EQ(probe(lsof, office), c.office) << c.what;
    EXPECT_EQ(probe(lsof, other), c.other) << c.what;
  }
}

TEST_F(SystemOpenFilesTest, PassesThePathAsOneArgumentWithoutAShell) {
  auto args = dir_.path() / "args";
  auto lsof = script("lsof", "printf '%s\\n' \"$@\" > '" + args.string() + "'\nexit 1");
  auto copy = document("a $HOME; 'b' \"c\" `d`.xlsx");
  EXPECT_EQ(probe(lsof, copy), Presence::Closed);
  EXPECT_EQ(read(args), "-t\n--\n" + copy.string() + "\n");
}

TEST_F(SystemOpenFilesTest, LockFilesAnswerOpenWithoutRunningLsof) {
  struct Case {
    const char* name;
    Presence expected;
  };
  // The prefix alone decides: "~$" and ".~lock." already count, while a part of one, or its
  // characters swapped, does not.
  const Case cases[] = {
      {"~$other.docx", Presence::Open},  // an owner file of another document counts
      {"~$", Presence::Open},
      {".~lock.", Presence::Open},
      {".~lock.report.xlsx#", Presence::Open},
      {".~loc", Presence::Closed},
      {"~", Presence::Closed},
      {"$~x", Presence::Closed},
  };
  auto ran = dir_.path() / "ran";
  auto lsof = script("lsof", "touch '" + ran.string() + "'\nexit 1");
  for (const auto& c : cases) {
    // A fresh folder for each case, since a lock file left by an earlier one would keep the answer
    // Open.
    test_support::TempDir folder;
    std::ofstream(folder.path() / "report.xlsx") << "x";
    std::ofstream(folder.path() / c.name) << "lock";
    std::filesystem::remove(ran);
    EXPECT_EQ(probe(lsof, folder.path() / "report.xlsx"), c.expected) << c.name;
    EXPECT_EQ(std::filesystem::exists(ran), c.expected != Presence::Open) << c.name;
  }
}

TEST_F(SystemOpenFilesTest, APathWithoutFolderGoesStraightToLsof) {
  auto args = dir_.path() / "args";
  auto lsof = script("lsof", "printf '%s\\n' \"$@\" > '" + args.string() + "'\nexit 1");
  EXPECT_EQ(probe(lsof, "report.ppt"), Presence::Closed);
  EXPECT_EQ(read(args), "-t\n--\nreport.ppt\n");
}

TEST_F(SystemOpenFilesTest, TakesTheFirstProgramThatExists) {
  auto lsof = script("lsof", "echo 1\nexit 0");
  auto copy = document("report.docx");
  EXPECT_EQ(SystemOpenFiles({{dir_.path() / "missing", lsof}, 10s}).presence(copy), Presence::Open);
  EXPECT_EQ(SystemOpenFiles({{dir_.path() / "missing", dir_.path() / "also-missing"}, 10s}).presence(copy),
            Presence::Unsure);
  EXPECT_EQ(SystemOpenFiles({{"no-such-program-on-the-search-path"}, 10s}).presence(copy), Presence::Unsure);
  EXPECT_EQ(probe(dir_.path(), copy), Presence::Unsure);  // a folder cannot be run
}

bool gone_or_dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter follows the name in parentheses: in "4711 (sleep) Z 1" the match is at 11 and
  // the letter at 13. A zombie still has its entry, so Z counts as dead.
  auto state = line.find(") ");
  return state != std::string::npos && (line[state + 2] == 'Z' || line[state + 2] == 'X');
}

TEST_F(SystemOpenFilesTest, AHangingLsofIsEndedWithItsHelpersAndAnswersUnsure) {
  auto pids = dir_.path() / "pids";
  auto lsof = script("lsof", "sleep 60 &\necho $$ $! > '" + pids.string() + "'\nwait\nexit 0");
  EXPECT_EQ(probe(lsof, document("report.docx"), 300ms), Presence::Unsure);

  pid_t shell = 0, helper = 0;
  std::istringstream(read(pids)) >> shell >> helper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(gone_or_dead(shell));
  // The helper dies from the group's kill; its reaping is up to its new parent.
  for (int i = 0; i < 3000 && !gone_or_dead(helper); ++i) std::this_thread::sleep_for(10ms);
  // The loop waits at most 3000 times 10 ms, 30 seconds, half the helper's own sleep, so a helper
  // that survived the kill is still found alive here.
  EXPECT_TRUE(gone_or_dead(helper));
}

// A process that keeps `path` open until it is killed.
pid_t hold_open(const std::filesystem::path& path) {
  // With -c the next argument becomes $0, so the path needs no quoting. The second exec replaces
  // the shell with sleep, which keeps descriptor 3, so the spawned pid is itself the holder.
  std::string command = "exec 3<\"$0\"; exec sleep 60";
  std::string file = path.string();
  char sh[] = "/bin/sh";
  char flag[] = "-c";
  char* argv[] = {sh, flag, command.data(), file.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) return 0;
  // Wait until it holds the file.
  for (int i = 0; i < 3000; ++i) {
    std::error_code error;
    auto fd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/3", error);
    if (!error && fd == path) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return pid;
}

TEST_F(SystemOpenFilesTest, RealLsofSeesAnotherProcessHoldingTheCopy) {
  const std::filesystem::path real = "/usr/bin/lsof";
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "lsof is not installed";
  auto copy = document("held.docx");

  pid_t holder = hold_open(copy);
  ASSERT_GT(holder, 0);
  Presence held = SystemOpenFiles().presence(copy);
  // The answer is kept and checked only after the holder is killed and reaped, so a failed check
  // leaves no process behind. The reaping also ensures that the file is closed before lsof is
  // asked again.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(held, Presence::Open);

  EXPECT_EQ(SystemOpenFiles().presence(copy), Presence::Closed);
}

}  // namespace
