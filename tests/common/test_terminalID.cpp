#include "common/basic_terminal.h"
#include "common/groups.h"
#include "common/terminalID.h"
#include "common/terminalLog.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/mailslot.h"
#include "tests/support/netTestSupport.h"
#include "tests/support/toolProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nettest::macOf;
using vxp::ipv4;

constexpr const char* kMacText = "00:1A:2B:3C:4D:5E";
constexpr const char* kFolder = "00.1A.2B.3C.4D.5E";

class terminalIDTest : public nettest::InstallTest {
 protected:
  std::string fact(const char* name) { return install.readFile(terminal(kFolder) + name); }
  bool hasFact(const char* name) { return install.exists(terminal(kFolder) + name); }
  void writeFact(const char* name, std::string_view bytes) { install.writeFile(terminal(kFolder) + name, bytes); }
  terminalID loaded() {
    terminalID t;
    t.initFromMAC(macOf(kMacText));
    t.load();
    return t;
  }
  int logLinesWith(const std::string& text) {
    std::string log = terminalLogText();
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(terminalIDTest, LoadingAMissingFolderCreatesIt) {
  terminalID t = loaded();
  EXPECT_TRUE(install.exists(terminal(kFolder)));
  EXPECT_EQ(logLinesWith("[00:1A:2B:3C:4D:5E] Created. Source: configurator."), 1);
  EXPECT_EQ(t.ip, 0u);
  EXPECT_NE(t.accessTime, 0u);
}

TEST_F(terminalIDTest, InvalidMacFailsAndLeavesTheRecord) {
  terminalID t(macOf("00:00:00:00:00:00"), ipv4(10, 0, 0, 5), "host", "1.2.3");
  EXPECT_FALSE(t.update());
  EXPECT_TRUE(reported("terminalID:220"));
  t.load();
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 5));
  EXPECT_STREQ(t.host, "host");
  std::u16string path;
  EXPECT_FALSE(t.filePath(path, "ip"));
  EXPECT_TRUE(path.empty());
}

TEST_F(terminalIDTest, FactsFilesAreReadByTheirRules) {
  const std::string fortyBytes(40, 'h');
  struct {
    const char* file;
    std::string_view content;
    std::function<bool(const terminalID&)> check;
    const char* what;
  } cases[] = {
      {"ip", "10.0.0.5\r\n", [](const terminalID& t) { return t.ip == ipv4(10, 0, 0, 5); }, "ip with CR LF"},
      {"ip", "10.0.0.256", [](const terminalID& t) { return t.ip == 0; }, "ip out of range"},
      {"host", std::string_view("\xFF\xFEh\0", 4), [](const terminalID& t) { return !t.host[0]; }, "UTF-16 host"},
      {"host", fortyBytes, [](const terminalID& t) { return std::strlen(t.host) == 31; }, "40-byte host"},
      {"version", "5.1.12\n", [](const terminalID& t) { return std::string(t.version) == "5.1.12"; }, "version"},
      {"platform", "PI64BIT", [](const terminalID& t) { return t.platform == 4; }, "platform any case"},
      {"platform", "platform-error", [](const terminalID& t) { return t.platform == 0; }, "platform-error"},
  };
  for (const auto& c : cases) {
    vxfs::removeTree(vxtest::TempInstall::console(terminal(kFolder)));
    writeFact(c.file, c.content);
    EXPECT_TRUE(c.check(loaded())) << c.what;
  }
}

TEST_F(terminalIDTest, LastLoginLengthWithAndWithoutMark) {
  std::string withMark("\xFF\xFE", 2), without;
  for (int i = 0; i < 70; ++i) {
    withMark += std::string("x\0", 2);
    without += std::string("y\0", 2);
  }
  writeFact("lastlogin", withMark);
  EXPECT_EQ(std::u16string(loaded().lastLogin).size(), 62u);
  writeFact("lastlogin", without);
  EXPECT_EQ(std::u16string(loaded().lastLogin).size(), 63u);
}

TEST_F(terminalIDTest, UpdateWritesChangedFactsAndLogsThem) {
  terminalID t(macOf(kMacText), ipv4(10, 0, 0, 5), "kiosk", "5.1.12");
  t.platform = 1;
  t.isvarnex = 1;
  t.setLastLoginText(u"Пётр");
  EXPECT_TRUE(t.update());
  EXPECT_EQ(fact("ip"), "10.0.0.5");
  EXPECT_EQ(fact("host"), "kiosk");
  EXPECT_EQ(fact("version"), "5.1.12");
  EXPECT_EQ(fact("platform"), "x86");
  EXPECT_EQ(fact("isvarnex"), "1");
  EXPECT_EQ(fact("lastlogin"), std::string("\xFF\xFE\x1F\x04\x51\x04\x42\x04\x40\x04", 10));
  EXPECT_EQ(logLinesWith("[00:1A:2B:3C:4D:5E] Changed IP 0.0.0.0 => 10.0.0.5. Source: configurator."), 1);
  EXPECT_EQ(logLinesWith("Changed host '' => 'kiosk'."), 1);
  EXPECT_EQ(logLinesWith("Changed version '' => '5.1.12'."), 1);
  EXPECT_EQ(logLinesWith("Changed platform platform-none => x86."), 1);
  EXPECT_EQ(logLinesWith("Set isvarnex flag."), 1);
  EXPECT_EQ(logLinesWith("Changed last login '' => 'Пётр'."), 1);

  // The same facts again, or only in another case: nothing is written, but the folder is touched.
  std::string before = terminalLogText();
  vxfs::setLastWriteTime(vxtest::TempInstall::console(terminal(kFolder)), 1000000000);
  terminalID same(macOf(kMacText), ipv4(10, 0, 0, 5), "KIOSK", "5.1.12");
  same.setLastLoginText(u"Пётр");
  same.platform = 1;
  EXPECT_TRUE(same.update());
  EXPECT_EQ(terminalLogText(), before);
  std::int64_t ns = 0;
  vxfs::lastWriteTime(vxtest::TempInstall::console(terminal(kFolder)), ns);
  EXPECT_GT(ns, 1000000000);
  EXPECT_GT(same.accessTime, 116444736000000000ull);

  // Empty facts leave their files alone.
  terminalID empty;
  empty.initFromMAC(macOf(kMacText));
  EXPECT_TRUE(empty.update());
  EXPECT_EQ(fact("version"), "5.1.12");
  EXPECT_EQ(terminalLogText(), before);
}

// A program whose installation's folders are not known (a tool, a fuzz target, a test without an installation)
// has no terminals or logs folder: a terminal's record is then refused and reported, never made as a folder and
// a "vxc_terminal.log" beside whatever folder the program runs in.
TEST_F(terminalIDTest, WithoutKnownFoldersNothingIsMadeBesideTheWorkingFolder) {
  const std::string here = install.root() + "working folder/";
  install.makeFolder(here);
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(here.c_str()), 0);
  fileio::resetForTests();
  terminalID t(macOf("02:56:58:00:00:01"), ipv4(10, 0, 0, 5), "kiosk", "5.1.12");
  EXPECT_FALSE(t.update());
  terminalID loadedOne;
  loadedOne.initFromMAC(macOf("02:56:58:00:00:01"));
  loadedOne.load();
  std::u16string path;
  EXPECT_FALSE(t.filePath(path, "version"));
  basic_terminal withComment(macOf("02:56:58:00:00:01"), ipv4(10, 0, 0, 5), "kiosk", u"a comment");
  EXPECT_FALSE(withComment.saveComment());
  char16_t config[260];
  EXPECT_FALSE(withComment.folderPathOnly(config, "config.vxc"));
  terminalLog("[%s] Created. Source: %s.", "02:56:58:00:00:01", "configurator");
  EXPECT_EQ(::chdir(before), 0);
  EXPECT_EQ(vxtest::filesIn(here), std::vector<std::string>{});
  EXPECT_TRUE(reported("terminalID:145"));
  EXPECT_TRUE(reported("terminalLog:40"));
}

TEST_F(terminalIDTest, StoredFactsReadBackEqualSoUpdatesDoNotRepeat) {
  terminalID t(macOf(kMacText), 0, "h", "");
  std::u16string longLogin(63, u'L');
  t.setLastLoginText(longLogin.c_str());
  t.platform = 7;  // a code without a name
  EXPECT_TRUE(t.update());
  EXPECT_FALSE(hasFact("platform"));
  std::string first = terminalLogText();
  EXPECT_TRUE(t.update());
  EXPECT_EQ(terminalLogText(), first);  // nothing rewritten the second time
  EXPECT_EQ(std::u16string(loaded().lastLogin), std::u16string(62, u'L'));
}

TEST_F(terminalIDTest, SingleFactSettersAndClears) {
  terminalID t;
  t.initFromMAC(macOf(kMacText));
  EXPECT_TRUE(t.setIP(ipv4(10, 0, 0, 9)));
  EXPECT_TRUE(t.setIP(0));
  EXPECT_TRUE(t.setVersion("5.1.x"));
  EXPECT_TRUE(t.setVersion("5.1.X"));  // same word in another case
  EXPECT_TRUE(t.setHost("desk"));
  EXPECT_TRUE(t.setLastLogin(u"anna"));
  EXPECT_FALSE(t.setHost("desk\r\nip=1"));  // would not read back as written
  EXPECT_FALSE(t.setLastLogin(u"anna\a"));
  EXPECT_EQ(fact("ip"), "10.0.0.9");
  EXPECT_EQ(fact("host"), "desk");
  EXPECT_EQ(fact("version"), "5.1.x");
  EXPECT_EQ(logLinesWith("Changed version"), 1);
  EXPECT_EQ(logLinesWith("Changed last login '' => 'anna'."), 1);

  writeFact("isvarnex", "1");
  EXPECT_TRUE(t.clearIP());
  EXPECT_TRUE(t.clearVersion());
  EXPECT_TRUE(t.clearHost());
  EXPECT_TRUE(t.clearIsvarnex());
  EXPECT_TRUE(t.clearHost());  // no file: nothing logged
  EXPECT_FALSE(hasFact("ip"));
  EXPECT_FALSE(hasFact("isvarnex"));
  EXPECT_EQ(logLinesWith("Clear IP."), 1);
  EXPECT_EQ(logLinesWith("Clear version."), 1);
  EXPECT_EQ(logLinesWith("Clear host."), 1);
  EXPECT_EQ(logLinesWith("Clear isvarnex flag."), 1);
  EXPECT_EQ(t.ip, 0u);
}

TEST_F(terminalIDTest, FailedWriteIsReportedAndTheOtherFactsGoOn) {
  terminalID t(macOf(kMacText), ipv4(10, 0, 0, 5), "kiosk", "5.1.12");
  std::u16string folder;
  t.filePath(folder);  // make the folder
  std::u16string ipPath = vxtest::TempInstall::console(terminal(kFolder) + "ip");
  vxfs::failNext(vxfs::Op::open, ipPath);
  vxfs::failNext(vxfs::Op::write, ipPath);
  vxfs::failNext(vxfs::Op::rename, ipPath);
  EXPECT_TRUE(t.update());
  vxfs::clearFaults();
  EXPECT_TRUE(reported("terminalID:233"));
  EXPECT_FALSE(hasFact("ip"));
  EXPECT_EQ(fact("host"), "kiosk");
  EXPECT_EQ(logLinesWith("Changed IP"), 1);
}

TEST_F(terminalIDTest, FactsFilesAreFoundWithoutCase) {
  // Folders and ".vxc" names are found without case; so are the facts files, which people and other
  // programs write as "IP" or "Host" as well. Writing and clearing a fact uses the file that is there.
  writeFact("IP", "10.0.0.7");
  writeFact("Host", "desk");
  writeFact("VERSION", "5.1.12");
  writeFact("Platform", "x86");
  writeFact("LastLogin", std::string("\xFF\xFEu\0", 4));
  writeFact("IsVarnex", "1");
  terminalID t = loaded();
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 7));
  EXPECT_STREQ(t.host, "desk");
  EXPECT_STREQ(t.version, "5.1.12");
  EXPECT_EQ(t.platform, 1u);
  EXPECT_EQ(std::u16string(t.lastLogin), u"u");
  EXPECT_EQ(t.isvarnex, 1);

  EXPECT_TRUE(t.setHost("kiosk"));
  EXPECT_EQ(fact("Host"), "kiosk");
  EXPECT_FALSE(hasFact("host"));
  EXPECT_TRUE(t.clearIP());
  EXPECT_FALSE(hasFact("IP"));
  EXPECT_EQ(logLinesWith("Clear IP."), 1);
}

TEST_F(terminalIDTest, ALoginWithALoneSurrogateNeverReachesTheLogAsBadUtf8) {
  // Every text from outside is checked before it is stored; a login is UTF-16, and half of a pair cannot be
  // written to the UTF-8 log. A login stored by someone else is logged with the half replaced.
  terminalID t;
  t.initFromMAC(macOf(kMacText));
  EXPECT_FALSE(t.setLastLogin(u"anna\xD800"));
  EXPECT_FALSE(t.setLastLogin(u"\xDC00x"));
  EXPECT_FALSE(hasFact("lastlogin"));
  EXPECT_FALSE(terminalID::isCleanFact(u"a\xD83D", 62));
  EXPECT_TRUE(terminalID::isCleanFact(u"a\xD83D\xDE00", 62));

  writeFact("lastlogin", std::string("\xFF\xFEx\0\x00\xD8y\0", 8));
  EXPECT_TRUE(t.setLastLogin(u"\xD83D\xDE00 anna"));
  const std::string log = terminalLogText();
  EXPECT_NE(log.find("Changed last login 'x\xEF\xBF\xBDy' => '\xF0\x9F\x98\x80 anna'."), std::string::npos) << log;
  // The whole log is valid UTF-8: no encoded half of a pair (ED A0..BF) anywhere.
  for (std::size_t i = 0; i + 1 < log.size(); ++i)
    EXPECT_FALSE(static_cast<unsigned char>(log[i]) == 0xED && (static_cast<unsigned char>(log[i + 1]) & 0xE0) == 0xA0)
        << i;
}

TEST_F(terminalIDTest, AutomaticHostNames) {
  struct {
    const char* text;
    bool automatic;
  } cases[] = {{"VXN0123456789AB", true},
               {"vxn0123456789ab", true},
               {"VXN0123456789A", false},
               {"VXN0123456789ABC", false},
               {"VXN0123456789AG", false},
               {"VXM0123456789AB", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(isAutoHostName(c.text), c.automatic) << c.text;
  EXPECT_FALSE(isAutoHostName(nullptr));

  terminalID t(macOf(kMacText), 0, "VXN0123456789AB", "");
  EXPECT_STREQ(t.host, "");
  t.setHostName("desk");
  t.setHostName("VXNAAAAAAAAAAAA");
  EXPECT_STREQ(t.host, "desk");
}

TEST_F(terminalIDTest, PlatformsKindsAndNames) {
  EXPECT_STREQ(platformName(100), "Windows");
  EXPECT_STREQ(platformName(7), "platform-error");
  EXPECT_EQ(platformCode("uefi"), 2u);
  EXPECT_EQ(platformCode("arm"), 0u);
  EXPECT_EQ(terminalKind(macOf("BB:BB:BB:BB:BB:BB")), 1);
  EXPECT_EQ(terminalKind(macOf("CD:CD:CD:CD:CD:CD")), 2);
  EXPECT_EQ(terminalKind(macOf("FF:FF:FF:FF:FF:09")), 3);
  EXPECT_EQ(terminalKind(macOf("5D:5D:5D:5D:5D:5D")), 4);
  EXPECT_EQ(terminalKind(macOf(kMacText)), 0);

  groups::table().clear();
  groups::table().push_back({3, ipv4(10, 0, 0, 0), 24, u""});
  groups::table().push_back({4, ipv4(10, 0, 1, 0), 24, u"Склад"});
  struct {
    const char* mac;
    bool special;
    std::u16string name;
  } names[] = {{"CD:CD:CD:CD:CD:CD", true, u"Загрузочный CD"},    {"BB:BB:BB:BB:BB:BB", true, u"Загрузочный USB"},
               {"5D:5D:5D:5D:5D:5D", true, u"Загрузочная SD"},    {"FF:FF:FF:FF:FF:09", true, u"Неопределенная группа"},
               {"FF:FF:FF:FF:FF:03", true, u"Группа 03"},         {"FF:FF:FF:FF:FF:04", true, u"Склад"},
               {"00:1a:2b:3c:4d:5e", false, u"00:1A:2B:3C:4D:5E"}};
  for (const auto& n : names) {
    std::u16string out;
    EXPECT_EQ(terminalID::displayName(macOf(n.mac), out), n.special) << n.mac;
    EXPECT_EQ(out, n.name) << n.mac;
  }
  groups::table().clear();

  EXPECT_EQ(versionCaption("5.1.12", macOf(kMacText)), u"Varnex v.5.1.12 on 00.1A.2B.3C.4D.5E");
  EXPECT_EQ(versionCaption("", macOf(kMacText)), u"");
  terminalID t;
  t.initFromMAC(macOf(kMacText));
  EXPECT_TRUE(t.matchMACText(u"00:1a:2b:3c:4d:5e"));
  EXPECT_FALSE(t.matchMACText(u"00:1a:2b:3c:4d:5f"));
  EXPECT_FALSE(t.matchMACText(u"00-1a-2b-3c-4d-5e"));
}

// ---- the hello fill and the lease query ----

// Plays the DHCP service's side of the lease query on a thread: owns its mailslot and, unless
// silent, answers each request with the given values.
class leaseService {
 public:
  leaseService(std::vector<std::uint32_t> values, bool silent) : values_(std::move(values)), silent_(silent) {
    slot_ = mailslot::create(std::string_view("\\\\.\\mailslot\\ZAZODILogging"), 0, 50);
    worker_ = std::thread([this] { run(); });
  }
  ~leaseService() {
    stop();
    mailslot::close(slot_);
  }
  bool ready() const { return slot_ != mailslot::invalid; }
  // Ends the service once it has read every request sent before the call: what requests() then returns is
  // all that was asked, however late the service's thread got to run.
  void stop() {
    if (!worker_.joinable()) return;
    stop_ = true;
    worker_.join();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }

 private:
  void run() {
    for (;;) {
      // A read that begins after the stop and finds nothing within its time-out means the slot is empty.
      bool stopping = stop_;
      char message[256];
      std::uint32_t got = 0;
      if (!mailslot::read(slot_, message, sizeof message, &got)) {
        if (stopping) break;
        continue;
      }
      std::string request(message, got);
      {
        std::lock_guard<std::mutex> g(m_);
        requests_.push_back(request);
      }
      if (silent_ || request.empty() || request[0] != '7') continue;
      mailslot::Handle reply = mailslot::open(std::string_view(request).substr(1));
      std::vector<std::uint8_t> bytes(values_.size() * 4 + 4, 0);
      std::memcpy(bytes.data(), values_.data(), values_.size() * 4);
      mailslot::write(reply, bytes.data(), std::uint32_t(bytes.size()));
      mailslot::close(reply);
    }
  }
  std::vector<std::uint32_t> values_;
  bool silent_;
  mailslot::Handle slot_ = mailslot::invalid;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

class fillFromPacketTest : public terminalIDTest {
 protected:
  // A service that answers is waited for as long as a starved machine needs; the tests of silence shorten the
  // wait themselves.
  static constexpr std::uint32_t answerWaitMs = 60000;
  std::uint32_t defaultWaitMs = 0;
  void SetUp() override {
    terminalIDTest::SetUp();
    defaultWaitMs = terminalID::leaseQueryTimeout();
    terminalID::setLeaseQueryTimeout(answerWaitMs);
    terminalID::setLeaseQueryPause(60000);  // no pause left from an earlier test
    terminalID stored(macOf(kMacText), ipv4(10, 0, 0, 5), "stored-host", "5.0.1");
    stored.update();
  }
  void TearDown() override { terminalID::setLeaseQueryTimeout(defaultWaitMs); }
  terminalID filled(std::uint32_t item1, const char* host = "hello-host", const char* version = "5.1.12") {
    terminalID t = loaded();
    t.fillFromPacket(item1, ipv4(10, 0, 0, 77), host, version, 2);
    return t;
  }
};

TEST_F(fillFromPacketTest, WithoutTheServiceTheHelloReplacesTheFacts) {
  terminalID t = filled(0x11223344);
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 77));
  EXPECT_STREQ(t.host, "hello-host");
  EXPECT_STREQ(t.version, "5.1.12");
  EXPECT_EQ(t.platform, 2u);
  // An automatic host name keeps the stored host.
  EXPECT_STREQ(filled(1, "VXN0123456789AB").host, "stored-host");
  EXPECT_STREQ(filled(1, "VXN0123456789A").host, "VXN0123456789A");
}

TEST_F(fillFromPacketTest, TextFromTheNetworkIsCheckedBeforeItIsTaken) {
  EXPECT_STREQ(filled(1, "evil\r\nhost").host, "stored-host");
  EXPECT_STREQ(filled(1, "ring\abell").host, "stored-host");
  EXPECT_STREQ(filled(1, std::string(40, 'h').c_str()).host, "stored-host");
  EXPECT_STREQ(filled(1, "ok", "5.1\n").version, "");
  EXPECT_TRUE(reported("terminalID:60"));
  EXPECT_TRUE(terminalID::isCleanFact(u"Иван Петров", 62));
  EXPECT_FALSE(terminalID::isCleanFact(u"line\nbreak", 62));

  // Whatever road a fact takes into the record, update stores only clean text.
  terminalID t = loaded();
  std::strcpy(t.host, "two\nlines");
  EXPECT_TRUE(t.update());
  EXPECT_EQ(fact("host"), "stored-host");
}

TEST_F(fillFromPacketTest, AnsweringServiceThatLeasedTheTerminalFillsOnlyBlanks) {
  leaseService service({0x0A0B0C0D, 0x11223344}, false);
  ASSERT_TRUE(service.ready());
  terminalID t = filled(0x11223344);
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 5));
  EXPECT_STREQ(t.host, "stored-host");
  EXPECT_STREQ(t.version, "5.0.1");
  ASSERT_EQ(service.requests().size(), 1u);
  // The reply slot's name: the service's prefix and a number nobody can guess in advance.
  std::string request = service.requests()[0];
  EXPECT_EQ(request.rfind("7\\\\.\\mailslot\\ZAZODIReceiver_", 0), 0u);
  EXPECT_LE(request.size(), 63u);
  EXPECT_GT(request.size(), std::string("7\\\\.\\mailslot\\ZAZODIReceiver_").size() + 10);

  // Another value in the lease: the hello's facts are taken.
  EXPECT_EQ(filled(0x55555555).ip, ipv4(10, 0, 0, 77));
}

TEST_F(fillFromPacketTest, SilentServiceDoesNotHoldTheCaller) {
  leaseService service({0x11223344}, true);
  ASSERT_TRUE(service.ready());
  terminalID::setLeaseQueryTimeout(200);
  auto start = std::chrono::steady_clock::now();
  terminalID t = filled(0x11223344);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(10));  // bounded, whatever the machine's speed
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 77));
  EXPECT_EQ(linesWith("Error reading from mailslot \\\\.\\mailslot\\ZAZODIReceiver_"), 1);
}

// A service that stays silent is not waited for again at every hello: after one timed-out query the
// queries pause, the silence is logged once, and after the pause the service is asked again.
TEST_F(fillFromPacketTest, AfterASilentQueryTheNextHellosDoNotWait) {
  auto service = std::make_unique<leaseService>(std::vector<std::uint32_t>{0x11223344}, true);
  ASSERT_TRUE(service->ready());
  terminalID::setLeaseQueryTimeout(100);
  EXPECT_EQ(filled(0x11223344).ip, ipv4(10, 0, 0, 77));
  EXPECT_EQ(filled(0x11223344).ip, ipv4(10, 0, 0, 77));
  EXPECT_EQ(filled(0x11223344).ip, ipv4(10, 0, 0, 77));
  service->stop();
  EXPECT_EQ(service->requests().size(), 1u);
  EXPECT_EQ(linesWith("does not answer lease queries"), 1);
  // The pause over (none left), the service is asked again; once it answers, that is logged too.
  service.reset();
  terminalID::setLeaseQueryPause(0);
  leaseService answering({0x11223344}, false);
  ASSERT_TRUE(answering.ready());
  terminalID::setLeaseQueryTimeout(answerWaitMs);
  EXPECT_EQ(filled(0x11223344).ip, ipv4(10, 0, 0, 5));  // leased: the stored address stays
  EXPECT_EQ(answering.requests().size(), 1u);
  terminalID::setLeaseQueryPause(60000);
}

// A query's reply slot goes with its answer or its time-out: the folder keeps only the service's own slot.
TEST_F(fillFromPacketTest, AQueryLeavesNoReplySlotBehind) {
  const std::string folder = install.runFolder() + "mailslot";
  auto files = [&] { return vxtest::filesIn(folder); };
  const std::vector<std::string> serviceOnly{"ZAZODILogging", "ZAZODILogging.lock"};
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "the service is silent" : "the service answers");
    leaseService service({0x11223344}, silent);
    ASSERT_TRUE(service.ready());
    terminalID::setLeaseQueryPause(0);
    if (silent) terminalID::setLeaseQueryTimeout(100);
    for (int i = 0; i < 3; ++i) filled(0x11223344);
    service.stop();
    EXPECT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(files(), serviceOnly);
  }
  terminalID::setLeaseQueryPause(60000);
}

TEST_F(fillFromPacketTest, IgnoredTerminalIsNotAskedFor) {
  leaseService service({0x11223344}, false);
  install.writeFile(dhcp() + "ignore_macs", std::string(kMacText) + "\n");
  terminalID t = filled(0x11223344);
  service.stop();
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 77));
}

TEST_F(fillFromPacketTest, SimulatedServiceProgramInEachMode) {
  std::string tool = vxtest::toolPath("vxsim_service");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
  // The answering program is waited for as long as it takes; silence needs only a short wait to be seen.
  struct {
    const char* mode;
    std::uint32_t expectedIp;
    std::uint32_t waitMs;
  } modes[] = {{"answer", ipv4(10, 0, 0, 5), answerWaitMs},
               {"silent", ipv4(10, 0, 0, 77), 300},
               {"absent", ipv4(10, 0, 0, 77), 300}};
  for (const auto& m : modes) {
    terminalID::setLeaseQueryTimeout(m.waitMs);
    vxtest::ToolProcess service({tool, "lease", "--mode", m.mode, "--value", "0x11223344"});
    ASSERT_EQ(service.line(), "ready") << m.mode;
    EXPECT_EQ(filled(0x11223344).ip, m.expectedIp) << m.mode;
  }
}

}  // namespace
