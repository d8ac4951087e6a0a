// The console log writer and the error reporter: line formats, the cut rule, escapes, the file,
// the share lock and whole lines from many threads.
#include "common/vxcLog.h"
#include "common/vxcLogSetup.h"
#include "tests/support/plantedLink.h"
#include "tests/support/reportRecorder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::regex stamp(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] )");
constexpr std::size_t stampLength = 22;  // "[dd.mm.yyyy hh:mm:ss] "

// Checks only the shape of the stamp, since its digits change with the clock, then drops it by
// length so the rest can be compared exactly. A line shorter than 22 characters gives an empty
// string, because substr throws when its start lies past the end.
std::string afterStamp(const std::string& line) {
  EXPECT_TRUE(std::regex_search(line, stamp)) << line.substr(0, 40);
  return line.size() >= stampLength ? line.substr(stampLength) : std::string();
}

TEST(VxcLogFormat, PlainAndReportLines) {
  ReportRecorder rec;
  EXPECT_TRUE(vxcLog("started %d", 5));
  // The number in the report text comes from errno, so it is set right before the call: 2 gives
  // "INTERNAL ERROR (2)".
  errno = 2;
  vxcLogError("fileio", 72);
  // A null tag leaves out the whole "-- TAG -- " part, not just the word inside it.
  vxcLogAt(nullptr, "ui", 9, "no tag");
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(afterStamp(lines[0]), "started 5\r\n");
  EXPECT_EQ(afterStamp(lines[1]),
            "              fileio (   72): -- ERROR -- INTERNAL ERROR (2). Please, contact Varnex tech support.\r\n");
  EXPECT_EQ(afterStamp(lines[2]), "                  ui (    9): no tag\r\n");
}

TEST(VxcLogFormat, FieldsWidenButAreNeverCut) {
  struct Case {
    const char* source;
    int line;
    const char* expectPrefix;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxy", 1, "abcdefghijklmnopqrstuvwxy (    1): "},  // 25 characters whole
      {"MAC", 7, "                 MAC (    7): "},                             // padded to 20
      {"vxvector", 123456, "            vxvector (123456): "},                  // six digits whole
  };
  ReportRecorder rec;
  for (const auto& c : cases) vxcLogAt("ERROR", c.source, c.line, "t");
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(afterStamp(lines[i]), std::string(cases[i].expectPrefix) + "-- ERROR -- t\r\n");
}

TEST(VxcLogFormat, LongTextIsCutButKeepsItsLineEnd) {
  ReportRecorder rec;
  std::string big(20000, 'x');
  vxcLogAt("ERROR", "fstream", 397, "%s", big.c_str());
  // The second line shows that nothing of the cut text spills over into the next call.
  vxcLog("next");
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 2u);
  // A cut line holds vxcLogLineSize - 1 characters with its line end counted in, so the text gives
  // way to "\r\n" and not the other way round.
  EXPECT_EQ(lines[0].size(), vxcLogLineSize - 1);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\r\n");
  // The first '\r' being the last but one character rules out a second line end further up.
  EXPECT_EQ(lines[0].find('\r'), lines[0].size() - 2);
  EXPECT_EQ(afterStamp(lines[1]), "next\r\n");
}

TEST(VxcLogFormat, LineBreaksInTheTextAreWrittenAsEscapes) {
  ReportRecorder rec;
  vxcLog("user %s", "bob\r\n[01.01.2026 00:00:00] forged line");
  // The source name goes through the same escaping as the text, so a break in either cannot start
  // a new line in the log.
  vxcLogAt("ERROR", "src\nname", 1, "a\nb");
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(afterStamp(lines[0]), "user bob\\r\\n[01.01.2026 00:00:00] forged line\r\n");
  for (const auto& l : lines) EXPECT_EQ(l.find_first_of("\r\n"), l.size() - 2) << l;

  // An escape at the very limit is left out whole rather than split.
  rec.clear();
  // Stamp and text together may take vxcLogLineSize - 3 characters. This text leaves one of them
  // free, but the escape for '\n' needs two, so it is dropped and the line ends up one short of
  // the full length.
  std::string text(vxcLogLineSize - 3 - stampLength - 1, 'y');
  text += "\n";
  vxcLog("%s", text.c_str());
  lines = rec.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), vxcLogLineSize - 2);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "y\r\n");
}

TEST(VxcLogFormat, ReportHookSeesTheParts) {
  ReportRecorder rec;
  errno = 13;
  int before = errno;
  vxcLogError("heapmem", 63);
  EXPECT_EQ(errno, before) << "reporting must not change errno";
  auto reports = rec.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, "ERROR");
  EXPECT_EQ(reports[0].source, "heapmem");
  EXPECT_EQ(reports[0].line, 63);
  EXPECT_EQ(reports[0].text, "INTERNAL ERROR (13). Please, contact Varnex tech support.");
}

// A private logs folder for the file tests.
class VxcLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vxclogXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The folder setting outlives the test, so it is cleared before the directory goes. The cast
    // picks the char overload; a bare nullptr would fit the char16_t one as well.
    vxcLogSetFolder(static_cast<const char*>(nullptr));
    std::filesystem::remove_all(dir_);
  }
  std::string logPath() const { return dir_ + "/vxc.log"; }
  // Binary mode keeps "\r\n" as written. A file that does not exist reads as an empty string,
  // which the hex dump test relies on.
  std::string readLog() const {
    std::ifstream f(logPath(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(VxcLogFile, NoFolderNoFileThenTheLogsFolder) {
  char path[512];
  vxcLogSetFolder(static_cast<const char*>(nullptr));
  EXPECT_FALSE(vxcLogPath(path, sizeof path));
  {
    // Silence stderr for the line written before the folder is known.
    ReportRecorder rec;
    // With the line sink taken off, the line goes to its real destination, which without a folder
    // is stderr.
    vxcLogSetLineSink(nullptr, nullptr);
    int saved = dup(STDERR_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    // The result is false although the line went to stderr: true is kept for lines that reached
    // the log.
    EXPECT_FALSE(vxcLog("before the folders are known"));
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(devnull);
  }
  EXPECT_FALSE(std::filesystem::exists(logPath()));

  vxcLogSetFolder(dir_.c_str());  // no final separator: one is added
  ASSERT_TRUE(vxcLogPath(path, sizeof path));
  EXPECT_EQ(std::string(path), logPath());
  EXPECT_TRUE(vxcLog("one"));
  EXPECT_TRUE(vxcLogAt("ERROR", "x", 1, "two"));
  std::string text = readLog();
  // The "[" after the line end shows that the second line was appended directly behind the first.
  EXPECT_NE(text.find("] one\r\n["), std::string::npos);
  // The expected tail is 17 characters: 12 for "-- ERROR -- ", 3 for "two" and 2 for the line end.
  EXPECT_EQ(text.substr(text.size() - 17), "-- ERROR -- two\r\n");
}

TEST_F(VxcLogFile, BackslashFolderAndWideSetter) {
  std::string withBackslashes = dir_;
  for (char& c : withBackslashes)
    if (c == '/') c = '\\';
  vxcLogSetFolder((withBackslashes + "\\").c_str());
  EXPECT_TRUE(vxcLog("a"));
  // Widening character by character is enough here because the temporary path is plain ASCII.
  std::u16string wide(dir_.begin(), dir_.end());
  vxcLogSetFolder((wide + u"/").c_str());
  EXPECT_TRUE(vxcLog("b"));
  std::string text = readLog();
  EXPECT_NE(text.find("] a\r\n"), std::string::npos);
  EXPECT_NE(text.find("] b\r\n"), std::string::npos);
}

TEST_F(VxcLogFile, HeldByAnotherWriterDropsTheLine) {
  vxcLogSetFolder(dir_.c_str());
  ASSERT_TRUE(vxcLog("first"));
  // flock locks belong to the open file description, so a second open() conflicts with the logger
  // even inside one process.
  int other = open(logPath().c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  // A held lock makes the call return false at once instead of waiting; waiting would hang here,
  // as this same thread holds the lock.
  EXPECT_FALSE(vxcLogAt("ERROR", "x", 1, "dropped"));
  EXPECT_FALSE(vxcLogOpen());
  vxcLogWrite("nothing is open\r\n");  // harmless after a failed open
  vxcLogClose();
  // Closing the only descriptor of that description releases the lock, so the next line can be
  // written.
  close(other);
  EXPECT_TRUE(vxcLog("after"));
  std::string text = readLog();
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_EQ(text.find("nothing"), std::string::npos);
  EXPECT_NE(text.find("] after\r\n"), std::string::npos);

  // A missing folder is not created on the way; the line is simply refused.
  vxcLogSetFolder((dir_ + "/missing/").c_str());
  EXPECT_FALSE(vxcLog("no such folder"));
}

// A link planted at the log's name is never written through: the line is dropped, the console's output says
// why once while the link stays, and the log is written again once it is a file of its own.
TEST_F(VxcLogFile, ALinkAtTheLogsNameIsRefusedAndToldOnce) {
  vxcLogSetFolder(dir_.c_str());
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    std::string told;
    {
      vxtest::PlantedLink link(logPath(), to);
      SCOPED_TRACE(link.kind());
      char errName[] = "/tmp/vxclogerrXXXXXX";
      const int err = mkstemp(errName);
      ASSERT_GE(err, 0);
      const int saved = dup(STDERR_FILENO);
      dup2(err, STDERR_FILENO);
      // All three ways of writing are tried while stderr goes to the temporary file. Comparing the
      // whole capture with a single message then proves it was told once for three refusals.
      const bool first = vxcLog("first");
      const bool second = vxcLogAt("ERROR", "x", 1, "second");
      const bool stepwise = vxcLogOpen();
      if (stepwise) vxcLogClose();
      dup2(saved, STDERR_FILENO);
      close(saved);
      close(err);
      std::ifstream in(errName, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      told = ss.str();
      unlink(errName);
      EXPECT_FALSE(first);
      EXPECT_FALSE(second);
      EXPECT_FALSE(stepwise);
      EXPECT_EQ(link.passedThrough(), "");
      EXPECT_EQ(told, logPath() + " is a symbolic link: the console's log is not written there\n");
    }
    // The link is gone with its scope, so this write makes a regular file. It also ends the
    // silence: the next kind of link must be told again.
    EXPECT_TRUE(vxcLog("after"));
    // symlink_status looks at the name itself; status would follow a link and report its target.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(logPath())));
    EXPECT_NE(readLog().find("] after\r\n"), std::string::npos);
    std::filesystem::remove(logPath());
  }
}

TEST_F(VxcLogFile, HexDumpAndStepByStepWriting) {
  vxcLogSetFolder(dir_.c_str());
  unsigned char data[20];
  // The largest value is 19 * 13 = 247, or f7, so no byte wraps and the dump can be checked by
  // hand.
  for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(i * 13);
  vxcLogHex(data, 0);
  vxcLogHex(data, -4);
  EXPECT_EQ(readLog(), "");
  vxcLogHex(data, 20);
  // Sixteen bytes go on a line, so 20 bytes give a full line and one of four, whose offset is
  // 00000010. Dump lines carry no stamp.
  EXPECT_EQ(readLog(), "00000000: 00 0d 1a 27 34 41 4e 5b 68 75 82 8f 9c a9 b6 c3\r\n"
                       "00000010: d0 dd ea f7\r\n");

  std::filesystem::remove(logPath());
  ASSERT_TRUE(vxcLogOpen());
  vxcLogWrite("part one, ");
  vxcLogWrite("part two\r\n");
  vxcLogClose();
  vxcLogClose();  // a second close is harmless
  // Appended text gets neither a stamp nor a line end of its own.
  EXPECT_TRUE(vxcLogAppend("raw\r\n"));
  EXPECT_EQ(readLog(), "part one, part two\r\nraw\r\n");
}

TEST_F(VxcLogFile, EightThreadsWriteWholeLines) {
  vxcLogSetFolder(dir_.c_str());
  constexpr int threads = 8, perThread = 200;
  std::vector<std::thread> pool;
  // Each thread has its own letter and its own length, from 1500 to 2200, so a line that lost text
  // or took some from another thread fails the comparison below.
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t] {
      // Long lines of one repeated letter make a torn or interleaved write easy to see.
      std::string body(1500 + 100 * t, static_cast<char>('a' + t));
      for (int i = 0; i < perThread; ++i) {
        if (i % 2 == 0) vxcLog("T%d #%d %s", t, i, body.c_str());
        else vxcLogAt("ERROR", "stress", t, "T%d #%d %s", t, i, body.c_str());
      }
    });
  }
  for (auto& th : pool) th.join();

  std::string text = readLog();
  // Holds the (thread, number) pairs already read, so a line written twice is caught at the
  // insert.
  std::set<std::pair<int, int>> seen;
  // The middle group is optional because even numbers are written as plain lines and odd ones as
  // reports.
  const std::regex line(
      R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] (?:              stress \(    \d\): -- ERROR -- )?T(\d) #(\d+) ([a-h]+)$)");
  std::size_t pos = 0, count = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find("\r\n", pos);
    ASSERT_NE(eol, std::string::npos) << "the file ends inside a line";
    std::string l = text.substr(pos, eol - pos);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << "torn line: " << l.substr(0, 80);
    int t = std::stoi(m[1]);
    EXPECT_EQ(m[3].str(), std::string(1500 + 100 * t, static_cast<char>('a' + t)));
    EXPECT_TRUE(seen.insert({t, std::stoi(m[2])}).second);
    ++count;
    pos = eol + 2;
  }
  // 1600 lines with no pair repeated means that none was dropped while the threads competed for
  // the lock.
  EXPECT_EQ(count, static_cast<std::size_t>(threads * perThread));
}

}  // namespace
