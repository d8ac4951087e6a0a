// The terminal change log: line format, the 1023-byte cut and concurrent writers.
#include "common/fileio.h"
#include "common/terminalLog.h"
#include "platform/win/files.h"
#include "tests/support/plantedLink.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// Writes to the terminal log through terminalLog inside a temporary installation, then reads the
// file back from disk and checks it as text. fileio is process-wide state, so it is reset before
// init and again after each test. Failing opens and writes are armed just before the call they
// should hit, and a ReportRecorder shows which places reported them.
class terminalLogTest : public vxtest::TempInstallTest {
 protected:
  void SetUp() override {
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
  }
  void TearDown() override { fileio::resetForTests(); }
  std::string logFile() const { return install.folder(fileio::logs) + "vxc_terminal.log"; }
  // Splits at CR LF and drops the pair. A tail without a line end is kept as a last element, and
  // an empty file gives no elements.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = install.readFile(logFile());
    std::size_t pos = 0, end;
    while ((end = text.find("\r\n", pos)) != std::string::npos) {
      out.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    if (pos < text.size()) out.push_back(text.substr(pos));
    return out;
  }
};

TEST_F(terminalLogTest, stampedLinesAreAppended) {
  terminalLog("[%s] Created. Source: %s.", "AA:BB:CC:DD:EE:FF", "configurator");
  terminalLog("second");
  auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      l[0],
      std::regex(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] \[AA:BB:CC:DD:EE:FF\] Created\. Source: configurator\.)")));
  // The stamp "[dd.mm.yyyy hh:mm:ss] " is 22 characters long, so the text starts at offset 22.
  EXPECT_EQ(l[1].substr(22), "second");
}

TEST_F(terminalLogTest, aLongTextIsCutToTheLineBuffer) {
  // The stamp counts towards the limit: 22 characters of it leave room for 1001 of the 2000
  // letters.
  terminalLog("%s", std::string(2000, 'x').c_str());
  std::string text = install.readFile(logFile());
  EXPECT_EQ(text.size(), 1023u);  // no room was left for CR LF
}

TEST_F(terminalLogTest, concurrentWritersLoseNoLine) {
  constexpr int threads = 8, perThread = 50;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) terminalLog("thread %d line %d", t, i);
    });
  for (auto& w : workers) w.join();
  auto l = lines();
  // 8 threads with 50 lines each must give 400. Two lines run together would lower the count, and
  // a torn one would fail the pattern below.
  ASSERT_EQ(l.size(), std::size_t(threads * perThread));
  for (const std::string& line : l) EXPECT_TRUE(std::regex_search(line, std::regex("thread \\d line \\d+$"))) << line;
}

TEST_F(terminalLogTest, aLogThatCannotBeOpenedIsReported) {
  ReportRecorder rec;
  vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(logFile()), EACCES);
  terminalLog("lost");
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"fstream:397", "fileio:169"}));
  // This time the open succeeds and the write fails, so the last place reported moves from 169 to
  // 170.
  vxfs::failNext(vxfs::Op::write, vxtest::TempInstall::console(logFile()), ENOSPC);
  terminalLog("lost too");
  EXPECT_EQ(rec.places().back(), "fileio:170");
  EXPECT_TRUE(lines().empty());
}

// A link planted at the log's name: the line goes nowhere through it, the refusal is told in the console's log,
// and the next line after the link is gone is written as ever.
TEST_F(terminalLogTest, aLinkAtTheLogsNameIsRefusedAndReported) {
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    {
      vxtest::PlantedLink link(logFile(), to);
      SCOPED_TRACE(link.kind());
      // A new recorder for each kind of link, because the places are compared as a whole list.
      ReportRecorder rec;
      terminalLog("[%s] Created.", "AA:BB:CC:DD:EE:FF");
      EXPECT_EQ(link.passedThrough(), "");
      EXPECT_EQ(rec.places(), (std::vector<std::string>{"fstream:397", "fileio:169"}));
      ASSERT_FALSE(rec.lines().empty());
      EXPECT_NE(rec.lines()[0].find(logFile() + " is a symbolic link: nothing is written through it."),
                std::string::npos)
          << rec.lines()[0];
    }
    terminalLog("after");
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].substr(22), "after");
    // Clears the name so that the next link can be planted there and lines() again finds a single
    // line.
    vxfs::removeFile(vxtest::TempInstall::console(logFile()));
  }
}

}  // namespace
