#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "fakes/fake_platform.hpp"
#include "platform/linux/linux_files.hpp"

namespace zuduzer {
namespace {

struct Files : ::testing::Test {
  fake::TempDir dir;
  LinuxFiles files{dir.Path()};

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(Files, ReadMatchesTheNameWithoutRegardToCase) {
  dir.Write("legend.dat", "Front door\r\n");
  std::string contents;
  EXPECT_EQ(files.Read("LEGEND.DAT", contents), io::kOk);
  EXPECT_EQ(contents, "Front door\r\n");

  contents = "stale";
  EXPECT_EQ(files.Read("IOSET.DAT", contents), io::kFileNotFound);
  EXPECT_EQ(contents, "");
}

TEST_F(Files, CreateAndReplaceReuseTheFileOfAnotherCase) {
  dir.Write("setup.dat", "an older and longer text");
  EXPECT_EQ(files.Create("SETUP.DAT", "1\r\n"), io::kOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"setup.dat"}));
  EXPECT_EQ(dir.Read("setup.dat"), "1\r\n");

  EXPECT_EQ(files.Replace("SETUP.DAT", "2\r\n"), io::kOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"setup.dat"}));  // no temporary file left
  EXPECT_EQ(dir.Read("setup.dat"), "2\r\n");

  EXPECT_EQ(files.Create("EVENT.DAT", ""), io::kOk);
  EXPECT_EQ(files.Replace("LEGEND.DAT", "x\r\n"), io::kOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"setup.dat", "EVENT.DAT", "LEGEND.DAT"}));
}

TEST_F(Files, ReplaceKeepsThePermissionsOfTheOldFile) {
  dir.Write("LEGEND.DAT", "old");
  std::filesystem::permissions(dir.Path() / "LEGEND.DAT", std::filesystem::perms(0640));
  EXPECT_EQ(files.Replace("LEGEND.DAT", "new"), io::kOk);
  EXPECT_EQ(std::filesystem::status(dir.Path() / "LEGEND.DAT").permissions(),
            std::filesystem::perms(0640));
}

TEST_F(Files, ProbeCreateChangesNothing) {
  dir.Write("LEGEND.DAT", "kept\r\n");
  EXPECT_EQ(files.ProbeCreate("legend.dat", 448), io::kOk);
  EXPECT_EQ(files.ProbeCreate("SETUP.DAT", 0), io::kOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"LEGEND.DAT"}));
  EXPECT_EQ(dir.Read("LEGEND.DAT"), "kept\r\n");
}

TEST_F(Files, AppendCutsAtACtrlZInTheLastBlockAndNeedsAnExistingFile) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"plain", "one\r\n", "one\r\nnew\r\n"},
      {"empty", "", "new\r\n"},
      {"cut at the first Ctrl-Z", "one\r\n\x1A\x1A junk", "one\r\nnew\r\n"},
      {"a Ctrl-Z before the last 128 bytes stays", "a\x1A" + std::string(128, 'b'),
       "a\x1A" + std::string(128, 'b') + "new\r\n"},
      {"a Ctrl-Z 128 bytes from the end is cut", "a\x1A" + std::string(126, 'b'), "anew\r\n"},
  };
  for (const Case& c : cases) {
    dir.Write("event.dat", c.before);
    EXPECT_EQ(files.Append("EVENT.DAT", "new\r\n"), io::kOk) << c.what;
    EXPECT_EQ(dir.Read("event.dat"), c.after) << c.what;
  }

  EXPECT_EQ(files.Append("MISSING.DAT", "x\r\n"), io::kFileNotFound);
  EXPECT_FALSE(dir.Exists("MISSING.DAT"));
}

TEST_F(Files, AppendThatStopsPartWayLeavesNoFragment) {
  dir.Write("EVENT.DAT", "one\r\n");
  // A file size limit stops the write part-way, as a full disk does.
  struct sigaction ignore {
  }, oldAction{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &oldAction);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &tight);
  int result = files.Append("EVENT.DAT", "a line longer than the room left\r\n");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &oldAction, nullptr);

  EXPECT_EQ(result, io::kDiskWriteError);
  EXPECT_EQ(dir.Read("EVENT.DAT"), "one\r\n");
  EXPECT_EQ(files.Append("EVENT.DAT", "two\r\n"), io::kOk);
  EXPECT_EQ(dir.Read("EVENT.DAT"), "one\r\ntwo\r\n");
}

TEST_F(Files, OnlyPlainNamesInTheDirectory) {
  dir.Write("SETUP.DAT", "1\r\n");
  std::string contents;
  for (const char* name : {"", ".", "..", "../SETUP.DAT", "sub/SETUP.DAT", "/etc/passwd"}) {
    SCOPED_TRACE(std::string("name \"") + name + "\"");
    EXPECT_EQ(files.Read(name, contents), io::kPathNotFound);
    EXPECT_EQ(files.Create(name, "x"), io::kPathNotFound);
    EXPECT_EQ(files.Replace(name, "x"), io::kPathNotFound);
    EXPECT_EQ(files.ProbeCreate(name, 0), io::kPathNotFound);
    EXPECT_EQ(files.Append(name, "x"), io::kPathNotFound);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"SETUP.DAT"}));
}

TEST_F(Files, AMissingDirectoryIsPathNotFoundAndADirectoryIsNoFile) {
  LinuxFiles nowhere(dir.Path() / "gone");
  std::string contents;
  EXPECT_EQ(nowhere.Read("SETUP.DAT", contents), io::kPathNotFound);
  EXPECT_EQ(nowhere.Create("SETUP.DAT", "x"), io::kPathNotFound);

  std::filesystem::create_directory(dir.Path() / "EVENT.DAT");
  EXPECT_EQ(files.Read("EVENT.DAT", contents), io::kAccessDenied);
  EXPECT_EQ(files.Append("EVENT.DAT", "x"), io::kAccessDenied);
  EXPECT_EQ(files.Replace("EVENT.DAT", "x"), io::kAccessDenied);
}

TEST(DosCodeFromErrno, Table) {
  struct Case {
    int error, code;
  } cases[] = {
      {0, 0},       {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},  {ENOMEM, 8},       {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101}, {EROFS, 150}, {ENXIO, 152}, {EIO, 162},        {EINVAL, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.error), c.code) << "errno " << c.error;
}

TEST_F(Files, ReadOnlyDirectoryAndFileAreAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from writing";
  dir.Write("SETUP.DAT", "1\r\n");
  dir.Write("EVENT.DAT", "");
  ::chmod((dir.Path() / "EVENT.DAT").c_str(), 0444);
  EXPECT_EQ(files.Append("EVENT.DAT", "x"), io::kAccessDenied);
  EXPECT_EQ(files.Create("EVENT.DAT", "x"), io::kAccessDenied);
  EXPECT_EQ(files.Replace("EVENT.DAT", "x"), io::kAccessDenied);
  EXPECT_EQ(files.ProbeCreate("EVENT.DAT", 0), io::kAccessDenied);

  ::chmod(dir.Path().c_str(), 0555);
  EXPECT_EQ(files.Create("NEW.DAT", "x"), io::kAccessDenied);
  EXPECT_EQ(files.Replace("SETUP.DAT", "2\r\n"), io::kAccessDenied);
  EXPECT_EQ(files.ProbeCreate("SETUP.DAT", 0), io::kAccessDenied);
  std::string contents;
  EXPECT_EQ(files.Read("SETUP.DAT", contents), io::kOk);
  EXPECT_EQ(contents, "1\r\n");
  ::chmod(dir.Path().c_str(), 0755);
}

}  // namespace
}  // namespace zuduzer
