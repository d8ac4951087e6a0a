/*
 * Checks the key file that holds the HTTPS administrator's password, from the writer to the
 * service that reads it. Each test works in a temporary installation, writes a password through
 * the fixture and compares the file with bytes built separately from the digest and the cipher.
 * Other tests follow the file's permissions, inject failures into opening, writing and renaming,
 * and start the simulated service to see what it logs. The recorders for reports and message boxes
 * show which failures are reported and that no box appears.
 */
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "common/httpsKeyFile.h"
#include "common/serversLog.h"
#include "platform/win/files.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/modeWatch.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

class httpsKeyFileTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  ReportRecorder recorder;
  vxwin::ScriptedMessageBoxes boxes;
  std::string keyFile;
  void SetUp() override {
    // State left by an earlier test is dropped before init, so that fileio starts afresh for this
    // installation.
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
    aesResetSettings();
    keyFile = install.folder(9) + "HTTPS_key.vxc";
  }
  void TearDown() override { fileio::resetForTests(); }

  // The file as the key-file format gives it, built here from the digest and the cipher alone.
  static std::string expectedBytes(const std::string& password) {
    // The password becomes a 16-byte digest, then 32 characters of text, and that text, not the
    // raw digest, is encrypted.
    std::uint8_t digest[16];
    passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), digest);
    char hash[33];
    passwordHashText(digest, hash);
    std::uint8_t key[16];
    EXPECT_TRUE(aesKeyMaterial(key));
    std::uint8_t cipher[kAesOutputSize];
    // Length goes in as the 32 characters of the hash without its NUL and comes back as the
    // cipher's size, 48, one 16-byte block more.
    std::int32_t length = 32;
    EXPECT_TRUE(aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(hash), cipher, &length));
    EXPECT_EQ(length, 48);
    // The type byte is the character 0, not a zero byte. The length is given because cipher bytes
    // may themselves be zero.
    return "0" + std::string(reinterpret_cast<const char*>(cipher), std::size_t(length));
  }
  std::string fileBytes() const {
    std::string bytes;
    vxfs::readFile(vxfs::consolePath(keyFile), bytes);
    return bytes;
  }
  bool write(const std::string& password) {
    char buffer[64] = {};
    // At most 63 bytes are copied into the zeroed buffer, so a NUL always follows the password.
    std::memcpy(buffer, password.data(), std::min<std::size_t>(password.size(), 63));
    return writeHttpsKeyFile(buffer);
  }
};

TEST_F(httpsKeyFileTest, theFileIsTheTypeByteAndTheCipherOfTheHash) {
  struct row {
    const char* what;
    std::string password;
    // The part of the password that the digest must cover, at most its first 16 bytes.
    std::string digested;
  } rows[] = {
      {"plain", "admin", "admin"},
      {"sixteen characters, all of them", "0123456789abcdef", "0123456789abcdef"},
      {"the seventeenth is cut", "0123456789abcdefXYZ", "0123456789abcdef"},
      {"bytes with bit 7 set are digested as they are", "p\xe4ss\xff", "p\xe4ss\xff"},
      {"the empty password", "", ""},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(write(r.password)) << r.what;
    const std::string bytes = fileBytes();
    EXPECT_EQ(bytes.size(), 49u) << r.what;
    EXPECT_EQ(bytes, expectedBytes(r.digested)) << r.what;
    // The HTTPS service's reader gets the hash back.
    std::uint8_t plain[kAesOutputSize];
    ASSERT_TRUE(aesReadKeyFile(vxfs::consolePath(keyFile), plain)) << r.what;
    std::uint8_t digest[16];
    passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(r.digested.data()), r.digested.size(), digest);
    char hash[33];
    passwordHashText(digest, hash);
    // Comparing as C strings also requires the reader to leave a NUL right after the 32
    // characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(plain), hash) << r.what;
  }
  struct stat st {};
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(boxes.shown().empty());
}

// The key file is its owner's alone from the creation of each new copy on, the first one included.
TEST_F(httpsKeyFileTest, everyCopyOfTheKeyFileIsPrivateFromItsCreation) {
  // The watch has to start before the first write, or it would miss the creation of the first
  // file.
  vxtest::ModeWatch watch(install.folder(9));
  ASSERT_TRUE(watch.ok());
  // The first round creates the file, the second replaces an existing one.
  for (const char* password : {"first", "second"}) {
    ASSERT_TRUE(write(password));
    // The final mode alone could not show a file that was open to others for a moment.
    EXPECT_TRUE(watch.changedAfterCreation().empty()) << password << ": made open, then narrowed";
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << password;
  }
}

// The page that saves tells the user (with the file and the reason); here the failure is reported and errno kept.
TEST_F(httpsKeyFileTest, aFailedOpenOrWriteIsReportedKeepsErrnoAndLeavesTheOldFile) {
  ASSERT_TRUE(write("old"));
  const std::string old = fileBytes();
  const std::u16string path = vxfs::consolePath(keyFile);
  const struct {
    vxfs::Op op;
    int error;
  } faults[] = {{vxfs::Op::open, 13}, {vxfs::Op::write, 28}, {vxfs::Op::rename, 30}};
  // The three error numbers differ and errno is cleared each round, so a value left from an
  // earlier round cannot pass. The old bytes must survive even a failure at the last step, the
  // rename.
  for (const auto& f : faults) {
    SCOPED_TRACE(f.error);
    vxfs::failNext(f.op, path, f.error);
    errno = 0;
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(errno, f.error);
    EXPECT_EQ(fileBytes(), old);
  }
  EXPECT_TRUE(boxes.shown().empty());
  // One report for each fault; the successful write at the start adds none.
  EXPECT_EQ(recorder.reports().size(), 3u);
}

// The HTTPS service reads the file with the installation's own settings: the simulated one says what it found.
TEST_F(httpsKeyFileTest, theSimulatedHttpsServiceFindsThePasswordSet) {
  const std::string tool = linkstest::toolPath("vxsim_service");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
  linkstest::sink().clear();
  HWND main = linkstest::makeWindow(u"main"), logging = linkstest::makeWindow(u"logging");
  vxapp::setMainWindow(main);
  vxapp::setLoggingWindow(logging);
  serversLog::start();
  // The lines are copied under the sink's lock, so the searches run without holding it.
  auto linesNow = [] {
    std::lock_guard<std::mutex> g(linkstest::sink().m);
    std::vector<std::string> out;
    for (const auto& l : linkstest::sink().lines) out.push_back(l.text);
    return out;
  };
  // Each run clears the sink, starts a new service and waits for "ready" before waking it, so a
  // matching line can only come from this run. The windows' messages are pumped while waiting.
  auto runService = [&](const char* expected) {
    linkstest::sink().clear();
    linkstest::ToolProcess service({tool, "serve", "--service", "https"});
    EXPECT_EQ(service.line(), "ready");
    EXPECT_TRUE(serversLog::wakeService("\\\\.\\mailslot\\VXS_Logging"));
    EXPECT_TRUE(linkstest::pumpUntil([&] {
      for (const auto& l : linesNow())
        if (l == expected) return true;
      return false;
    })) << expected;
  };
  runService("Administrator admin: no password (HTTPS_key.vxc missing or unreadable).");
  ASSERT_TRUE(write("admin pass"));
  runService("Administrator admin: password set (HTTPS_key.vxc).");
  // The log may say that a password is set but must not contain its text.
  for (const auto& l : linesNow()) EXPECT_EQ(l.find("admin pass"), std::string::npos);

  // Logging stops before its windows are unregistered and destroyed.
  serversLog::stop();
  vxapp::setMainWindow(nullptr);
  vxapp::setLoggingWindow(nullptr);
  vxwin::destroyWindow(main);
  vxwin::destroyWindow(logging);
}

}  // namespace
