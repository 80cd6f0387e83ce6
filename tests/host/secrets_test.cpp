#include "host/secrets.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

constexpr RemoteSecret kToken{"web-token", "ZUDUZER_TEST_TOKEN", "token-file"};

// The environment of one test: a credentials directory, and the variable unset.
class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(credentials_);
    setenv("CREDENTIALS_DIRECTORY", credentials_.c_str(), 1);
    unsetenv("ZUDUZER_TEST_TOKEN");
  }
  void TearDown() override {
    unsetenv("CREDENTIALS_DIRECTORY");
    unsetenv("ZUDUZER_TEST_TOKEN");
  }
  std::string Credential() const { return (credentials_ / "web-token").string(); }

  fake::TempDir dir_;
  std::filesystem::path credentials_ = dir_.Path() / "credentials";
};

TEST_F(SecretsTest, FirstFoundWinsAndOnlyTheFirstLineCounts) {
  FoundSecret found;
  std::string error;
  ASSERT_TRUE(FindSecret(kToken, "", found, error)) << error;
  EXPECT_FALSE(found.found);  // named nowhere: no error

  dir_.Write("credentials/web-token", "from-credential\r\nsecond line\n");
  ASSERT_TRUE(FindSecret(kToken, "", found, error)) << error;
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.value, "from-credential");
  EXPECT_EQ(found.source, "the credential web-token");

  setenv("ZUDUZER_TEST_TOKEN", "from-environment", 1);
  ASSERT_TRUE(FindSecret(kToken, "", found, error)) << error;
  EXPECT_EQ(found.value, "from-environment");
  EXPECT_EQ(found.source, "ZUDUZER_TEST_TOKEN");

  dir_.Write("token", "from-file");
  const std::string file = (dir_.Path() / "token").string();
  ASSERT_TRUE(FindSecret(kToken, file, found, error)) << error;
  EXPECT_EQ(found.value, "from-file");
  EXPECT_EQ(found.source, "--token-file=" + file);
}

// A credential that is named but cannot be used stops the start at once, saying why: never a
// wait on a FIFO, never a read of a device or of a huge file, never a silent skip.
TEST_F(SecretsTest, CredentialsOfTheWrongKindAreRefused) {
  const std::string credential = Credential();
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "the file is not a regular file"},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       "the file is not a regular file"},
      {"a link to a device",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "the file is not a regular file"},
      {"a link to nothing",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); },
       "a symbolic link to nothing"},
      {"a file of 200 MB",
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
         ASSERT_EQ(truncate(p.c_str(), off_t{200} * 1024 * 1024), 0);
       },
       "the file is larger than 64 KB"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(credential);
    c.make(credential);
    FoundSecret found;
    std::string error;
    EXPECT_FALSE(FindSecret(kToken, "", found, error)) << c.what;
    EXPECT_EQ(error, "the credential web-token: " + credential + ": " + c.why) << c.what;
  }
}

TEST_F(SecretsTest, ARelativeCredentialsDirectoryIsRefused) {
  setenv("CREDENTIALS_DIRECTORY", "credentials", 1);
  FoundSecret found;
  std::string error;
  EXPECT_FALSE(FindSecret(kToken, "", found, error));
  EXPECT_EQ(error,
            "the credential web-token: CREDENTIALS_DIRECTORY=credentials: not an absolute path, "
            "so the credentials cannot be found");
  // A secret without a credential does not look there.
  EXPECT_TRUE(FindSecret({"", "ZUDUZER_TEST_TOKEN", ""}, "", found, error));
}

TEST_F(SecretsTest, AFileNamedOnTheCommandLineIsReadTheSameWay) {
  FoundSecret found;
  std::string error;
  EXPECT_FALSE(FindSecret(kToken, "/dev/zero", found, error));
  EXPECT_EQ(error, "--token-file=/dev/zero: the file is not a regular file");
  const std::string missing = (dir_.Path() / "missing").string();
  EXPECT_FALSE(FindSecret(kToken, missing, found, error));
  EXPECT_EQ(error, "--token-file=" + missing + ": the file cannot be read");
}

}  // namespace
}  // namespace zuduzer
