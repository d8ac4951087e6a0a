// The routing of log records to the terminals they name, the throttled repaint of the shown log, and the
// prefix of a line that names a terminal.
#include "common/consoleMessages.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxalloc.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/paintdc.h"
#include "platform/win/utf.h"
#include "tests/support/logViewWindow.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/testValues.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/terminals/logRouting.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::macOf;

using vxtest::ip;

std::string routedLineText(const logviewControl& log, std::uint32_t i) {
  const logLine* l = log.lineAt(i);
  // The text is taken by its stored length, so nothing here depends on a terminating zero.
  return l ? wideToUtf8(std::u16string(l->text, l->length)) : std::string("<none>");
}

using vxctest::logViewIn;

// Tests here hand finished records straight to logging_onRecord and read the outcome from the
// service logs, the terminals' own logs and the terminal table. All of these outlive a single
// test, so both SetUp and TearDown have to clean them.
class loggingRoutes : public vxctest::mainPageFixture {
 protected:
  loggingRoutes() : mainPageFixture(0x7C30) {}
  // Registered by pointer in SetUp; TearDown must take it out again before this member is
  // destroyed.
  arp::FixedNeighbourSource neighbours;

  void SetUp() override {
    mainPageFixture::SetUp();
    arp::setNeighbourSource(&neighbours);
    netInterfaces::reset();
    for (logviewControl* l : {&tftpLog, &dhcpLog, &httpLog, &httpsLog}) l->clear();
  }
  void TearDown() override {
    arp::setNeighbourSource(nullptr);
    netInterfaces::reset();
    for (logviewControl* l : {&tftpLog, &dhcpLog, &httpLog, &httpsLog}) l->clear();
    // Terminals the routing made belong to nobody else.
    std::vector<::terminal*> made;
    // Terminals in owned belong to the fixture's smart pointers and must not be deleted here, or
    // they would be freed twice. The others are gathered first and removed in a second loop,
    // because removing while walking by index could skip entries.
    for (std::int32_t i = 0; i < uiTerminals::all().count(); ++i) {
      ::terminal* t = uiTerminals::all().entry(i);
      bool ours = false;
      for (const auto& o : owned) ours = ours || o.get() == t;
      if (!ours) made.push_back(t);
    }
    for (::terminal* t : made) {
      // Out of the table first, then deleted, so the table never holds a pointer to a freed
      // terminal.
      uiTerminals::remove(t);
      delete t;
    }
    vxwin::unregisterClass(u"loggingCtrl");  // registered by logViewIn
    mainPageFixture::TearDown();
  }
  // Builds a kind-and-source record: byte 0 is the kind, byte 1 the source, bytes 2 to 5 the
  // address as it lies in memory, and the zero-terminated text starts at byte 6. For "[ab] RRQ"
  // that is 6 + 8 + 1 = 15 bytes. The block is handed to logging_onRecord and not touched
  // afterwards.
  static void post(std::uint8_t kind, std::uint8_t source, std::uint32_t address, const std::string& text) {
    auto* r = static_cast<std::uint8_t*>(vxMalloc(6 + text.size() + 1));
    r[0] = kind;
    r[1] = source;
    std::memcpy(r + 2, &address, 4);
    std::memcpy(r + 6, text.c_str(), text.size() + 1);
    logging_onRecord(r);
  }
  // The check for an empty log is needed because count is unsigned: 0 - 1 would wrap to a huge
  // index.
  static std::string last(const logviewControl& log) { return log.count ? routedLineText(log, log.count - 1) : ""; }
  // Adds one address-to-MAC pair to the fixed source, which is what lets the routing get from a
  // bare IP address to a terminal's MAC.
  void neighbour(std::uint32_t address, const char* mac) {
    arp::Entry e;
    e.ip = address;
    MAC m = macOf(mac);
    m.bytes(e.phys);
    e.physLength = 6;
    e.valid = true;
    e.device = "eth0";
    neighbours.entries.push_back(e);
  }
};

TEST_F(loggingRoutes, serviceAndSyslogLinesReachTheTerminalsTheyName) {
  ::terminal* byIp = addTerminal("00:11:22:33:44:01", "byip", ip(10, 0, 0, 5));
  ::terminal* byMac = addTerminal("00:11:22:33:44:02", "bymac", ip(10, 0, 0, 6));
  // A null serviceLog marks a syslog row, which no service log may receive; a null target means no
  // terminal may gain a line.
  struct row {
    const char* name;
    std::uint8_t source;
    std::uint32_t address;
    const char* text;
    logviewControl* serviceLog;
    const char* serviceLine;
    ::terminal* target;
    const char* terminalLine;
  };
  // Sources 2, 3, 4 and 5 go to the TFTP, DHCP, HTTP and HTTPS logs, and 1 is syslog. A service
  // log keeps the line whole, while the terminal gets it with the bracket replaced by the
  // service's tag and the rest unchanged, so "[...]x" becomes "[HTTP]x" without a space. The
  // 32-character row begins with a known MAC, yet the bracket as a whole is no name.
  const row rows[] = {
      {"DHCP line with an address", 3, 0, "[10.0.0.5] DHCPACK", &dhcpLog, "[10.0.0.5] DHCPACK", byIp, "[DHCP] DHCPACK"},
      {"HTTPS line with a MAC", 5, 0, "[00:11:22:33:44:02] GET /", &httpsLog, "[00:11:22:33:44:02] GET /", byMac,
       "[HTTPS] GET /"},
      {"lower-case MAC", 4, 0, "[00:11:22:33:44:02]x", &httpLog, "[00:11:22:33:44:02]x", byMac, "[HTTP]x"},
      {"loopback", 2, 0, "[127.0.0.1] RRQ", &tftpLog, "[127.0.0.1] RRQ", nullptr, nullptr},
      {"two letters", 2, 0, "[ab] RRQ", &tftpLog, "[ab] RRQ", nullptr, nullptr},
      {"32 characters", 2, 0, "[00:11:22:33:44:02 and some more!] x", &tftpLog, "[00:11:22:33:44:02 and some more!] x",
       nullptr, nullptr},
      {"syslog by address", 1, ip(10, 0, 0, 6), "kernel: up", nullptr, nullptr, byMac, "kernel: up"},
      {"syslog of nobody", 1, ip(10, 9, 9, 9), "kernel: up", nullptr, nullptr, nullptr, nullptr},
  };
  for (const row& r : rows) {
    // Both logs keep growing from row to row, so only the difference tells what this record added.
    const std::uint32_t before[2] = {byIp->log.count, byMac->log.count};
    post(1, r.source, r.address, r.text);
    if (r.serviceLog) {
      EXPECT_EQ(last(*r.serviceLog), r.serviceLine) << r.name;
    }
    if (r.target) {
      EXPECT_EQ(last(r.target->log), r.terminalLine) << r.name;
    }
    // Summing both differences also catches a line that went to the wrong terminal as well as the
    // right one: that would give 2, not 1.
    const std::uint32_t added = byIp->log.count - before[0] + byMac->log.count - before[1];
    EXPECT_EQ(added, r.target ? 1u : 0u) << r.name;
  }
  // One DHCP, one HTTPS, one HTTP and three TFTP rows make 6.
  EXPECT_EQ(tftpLog.count + dhcpLog.count + httpLog.count + httpsLog.count, 6u);  // syslog lines stay out

  // A kind-2 record: the terminal's own text; an unknown MAC changes nothing.
  auto* r = static_cast<std::uint8_t*>(vxMalloc(7 + 6));
  // This kind has another layout: the MAC fills bytes 1 to 6 and the text starts at byte 7. The 6
  // bytes copied there are "hello" and its terminating zero.
  r[0] = 2;
  macOf("00:11:22:33:44:01").bytes(r + 1);
  std::memcpy(r + 7, "hello", 6);
  logging_onRecord(r);
  EXPECT_EQ(last(byIp->log), "hello");
  // A new block is allocated because the previous one was already given to logging_onRecord.
  r = static_cast<std::uint8_t*>(vxMalloc(7 + 6));
  r[0] = 2;
  macOf("00:11:22:33:44:99").bytes(r + 1);
  std::memcpy(r + 7, "lost!", 6);
  const std::int32_t terminals = uiTerminals::all().count();
  logging_onRecord(r);
  EXPECT_EQ(uiTerminals::all().count(), terminals);
}

TEST_F(loggingRoutes, unknownTerminalsAreFoundThroughTheNeighbourTableOrMade) {
  ::terminal* moved = addTerminal("00:11:22:33:44:03", "moved", ip(10, 0, 0, 7));
  // The three neighbours cover three outcomes: .30 leads to a terminal that exists, .31 to a MAC
  // nobody has, and .32 to the server's own interface.
  neighbour(ip(10, 0, 0, 30), "00:11:22:33:44:03");
  neighbour(ip(10, 0, 0, 31), "00:11:22:33:44:04");
  netInterface own;
  // The interface has address .1 while the syslog record comes from .32, so only the MAC found
  // through the neighbour table can show that the sender is the server itself.
  own.ip = ip(10, 0, 0, 1);
  own.mac = macOf("00:11:22:33:44:05");
  netInterfaces::list().push(own);
  neighbour(ip(10, 0, 0, 32), "00:11:22:33:44:05");

  post(1, 2, 0, "[10.0.0.30] RRQ a");  // a known MAC at a new address: it takes the address
  EXPECT_EQ(moved->ip, ip(10, 0, 0, 30));
  EXPECT_EQ(last(moved->log), "[TFTP] RRQ a");
  std::string stored;
  EXPECT_TRUE(vxfs::readFile(vxfs::consolePath(terminal("00.11.22.33.44.03") + "ip"), stored));
  EXPECT_EQ(stored.substr(0, 9), "10.0.0.30");

  post(1, 3, 0, "[10.0.0.31] DHCPACK");  // nobody has that MAC: a new terminal with its first line
  ::terminal* made = uiTerminals::findByMAC(macOf("00:11:22:33:44:04"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ip, ip(10, 0, 0, 31));
  EXPECT_EQ(routedLineText(made->log, 0), "[DHCP] DHCPACK");
  EXPECT_FALSE(made->isHidden());

  post(1, 1, ip(10, 0, 0, 32), "syslog of the server");  // the server's own interface: made, but hidden
  ::terminal* server = uiTerminals::findByMAC(macOf("00:11:22:33:44:05"));
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->isHidden());

  post(1, 2, 0, "[00:11:22:33:44:06] RRQ");  // an unknown MAC in brackets
  EXPECT_NE(uiTerminals::findByMAC(macOf("00:11:22:33:44:06")), nullptr);
  post(1, 2, 0, "[10.0.0.99] RRQ");  // an address nobody knows: only the service log
  EXPECT_EQ(last(tftpLog), "[10.0.0.99] RRQ");
}

TEST_F(loggingRoutes, rereadNoticesReloadOrCreateAndStayOutOfTheLogs) {
  ::terminal* known = addTerminal("00:11:22:33:44:55", "before");
  // The file is changed behind the console's back; the terminal in memory still says "before"
  // until the notice arrives. The newline at the end is not part of the host name read back.
  install.writeFile(terminal("00.11.22.33.44.55") + "host", "after\n");
  post(1, 2, 0, "[00:11:22:33:44:55] reread");
  EXPECT_STREQ(known->host, "after");
  EXPECT_EQ(known->log.count, 0u);
  EXPECT_EQ(tftpLog.count, 0u);
  // With an unknown MAC the same notice makes the terminal, and the line still stays out of the
  // TFTP log.
  post(1, 2, 0, "[00:11:22:33:44:66] reread");
  EXPECT_NE(uiTerminals::findByMAC(macOf("00:11:22:33:44:66")), nullptr);
  EXPECT_EQ(tftpLog.count, 0u);
  post(1, 2, 0, "[10.1.1.1] reread");  // by an address nobody has: nothing
  EXPECT_EQ(tftpLog.count, 0u);
}

TEST_F(loggingRoutes, theShownLogRepaintsOnceUntilItIsPainted) {
  HWND parent = vxtest::ownClassWindow(u"LogRouteTestParent");
  HWND view = logViewIn(parent, 100, 100);
  HWND savedLogging = vxapp::loggingWindow();
  vxapp::setLoggingWindow(view);
  // Clears what creating the window left invalid, so that a later isInvalid can only come from a
  // posted line.
  vxwin::validateRect(view);
  console().shownLog = tftpLogShown;
  // The flag works as a one-shot: the first line for the shown log invalidates the window and
  // clears the flag, and only a real paint sets it again.
  console().loggingRepaintArmed = true;

  post(1, 3, 0, "a DHCP line");  // not the shown log
  EXPECT_FALSE(vxwin::isInvalid(view));
  post(1, 2, 0, "a TFTP line");
  EXPECT_TRUE(vxwin::isInvalid(view));
  EXPECT_FALSE(console().loggingRepaintArmed);
  // Validating drops the invalid area without painting, so the flag stays cleared and the next
  // line must leave the window alone.
  vxwin::validateRect(view);
  post(1, 2, 0, "another");  // still not painted: no second invalidation
  EXPECT_FALSE(vxwin::isInvalid(view));
  // updateWindow paints only when something is invalid, hence the invalidation just before it.
  vxwin::invalidateRect(view);
  vxwin::updateWindow(view);
  EXPECT_TRUE(console().loggingRepaintArmed);

  // Clears the log that shownLog selects, here TFTP, and invalidates the window itself so the old
  // lines vanish.
  logging_clearCurrentLog();
  EXPECT_EQ(tftpLog.count, 0u);
  EXPECT_TRUE(vxwin::isInvalid(view));

  // A service line about the terminal whose log is on screen shows at once.
  ::terminal* shown = addTerminal("00:11:22:33:44:77", "shown");
  // With terminalLogShown the log on screen is that of currentTerminal, so both must be set before
  // the line is posted.
  currentTerminal = shown;
  console().shownLog = terminalLogShown;
  vxwin::validateRect(view);
  vxwin::invalidateRect(view);
  vxwin::updateWindow(view);  // painted: the repaint is armed again
  ASSERT_TRUE(console().loggingRepaintArmed);
  post(1, 3, 0, "[00:11:22:33:44:77] DHCPACK");
  EXPECT_EQ(shown->log.count, 1u);
  EXPECT_TRUE(vxwin::isInvalid(view));
  currentTerminal = nullptr;

  // The saved window goes back before the parent is destroyed, so the console never keeps a handle
  // to a dead window. The class goes last, since a class with living windows cannot be
  // unregistered.
  vxapp::setLoggingWindow(savedLogging);
  vxwin::destroyWindow(parent);
  vxwin::unregisterClass(u"LogRouteTestParent");
}

// A page without the log (a utility page: the versions page that restarts the terminal on screen) hides the
// log window: lines that reach the shown log meanwhile paint nothing and report nothing; the window shown again
// with a log page draws them.
TEST_F(loggingRoutes, aHiddenLogWindowPaintsOnlyOnceItIsShownAgain) {
  HWND parent = vxtest::ownClassWindow(u"LogHiddenTestParent");
  // Ten lines high, so both lines of the message fit without scrolling.
  HWND view = logViewIn(parent, 400, 10 * vxwin::kLineHeight);
  HWND savedLogging = vxapp::loggingWindow();
  vxapp::setLoggingWindow(view);
  auto load = [&](const std::string& html) {
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  };
  load("<html><body><table id=\"terminalsVersions_list\"></table></body></html>");
  vxwin::setWindowPos(view, vxwin::HWND_BOTTOM, 0, 0, 0, 0,
                      vxwin::SWP_NOMOVE | vxwin::SWP_NOSIZE | vxwin::SWP_HIDEWINDOW);  // as the page's log went
  ::terminal* t = addTerminal("00:11:22:33:44:88", "restarted");
  currentTerminal = t;
  console().shownLog = terminalLogShown;
  console().loggingRepaintArmed = true;
  // The sequence number tells paints apart: if it is unchanged later, nothing was painted in
  // between.
  const std::uint64_t paintsBefore = vxwin::lastPaint(view).sequence;
  // Keeps only reports whose place starts with one of the two log prefixes; reports from elsewhere
  // do not count here.
  auto logReports = [&] {
    std::vector<std::string> out;
    for (const std::string& place : recorder.places())
      if (place.rfind("logviewControl:", 0) == 0 || place.rfind("logging:", 0) == 0) out.push_back(place);
    return out;
  };

  logging_addLine(&t->log, "[vxc.exe] Терминал сейчас будет перегружен.\nand a second line");
  // Lets any pending paint happen now; without it the unchanged sequence number would prove
  // nothing.
  vxwin::pumpMessages();
  EXPECT_EQ(vxwin::lastPaint(view).sequence, paintsBefore);
  EXPECT_EQ(logReports(), std::vector<std::string>{});

  load("<html><body><widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget>"
       "<widget type=\"logview\"></widget></body></html>");
  vxwin::showWindow(view, vxwin::SW_SHOW);
  vxwin::invalidateRect(view);
  vxwin::pumpMessages();
  std::vector<std::string> drawn;
  for (const auto& op : vxwin::lastPaint(view).ops)
    if (const auto* r = std::get_if<vxwin::TextRun>(&op)) drawn.push_back(wideToUtf8(r->text));
  ASSERT_EQ(drawn.size(), 2u);
  // The newest line is drawn first, so the second line of the message comes before the first.
  EXPECT_NE(drawn[0].find("and a second line"), std::string::npos);
  EXPECT_NE(drawn[1].find("перегружен"), std::string::npos);
  EXPECT_EQ(logReports(), std::vector<std::string>{});
  EXPECT_TRUE(console().loggingRepaintArmed);

  currentTerminal = nullptr;
  vxapp::setLoggingWindow(savedLogging);
  vxwin::destroyWindow(parent);
  vxwin::unregisterClass(u"LogHiddenTestParent");
}

// The bracket must be the very first character and must be closed, and it must hold an IP address
// or a MAC with colons. Being well formed is not enough: loopback, and MACs such as all zeros or
// all FF, name no terminal.
TEST(loggingPrefix, bracketTextsThatNameATerminal) {
  struct row {
    const char* line;
    bool names;
    std::uint32_t address;
    const char* mac;
  };
  const row rows[] = {
      {"[192.168.0.17] x", true, ip(192, 168, 0, 17), nullptr},
      {"[00:11:22:33:44:55] x", true, 0, "00:11:22:33:44:55"},
      {"[127.0.0.1] x", false, 0, nullptr},
      {"[00:00:00:00:00:00] x", false, 0, nullptr},
      {"[FF:FF:FF:FF:FF:FF] x", false, 0, nullptr},
      {"[44:44:44:44:44:44] x", false, 0, nullptr},
      {"[00-11-22-33-44-55] x", false, 0, nullptr},
      {"no bracket", false, 0, nullptr},
      {"[10.0.0.1 no close", false, 0, nullptr},
      {" [10.0.0.1] later", false, 0, nullptr},
  };
  for (const row& r : rows) {
    // Starts at 1 so that the MAC row proves something: the parser has to set the address to 0
    // itself when the bracket holds a MAC.
    std::uint32_t address = 1;
    MAC mac;
    int length = 0;
    EXPECT_EQ(parseLogLinePrefix(r.line, &address, &mac, &length), r.names) << r.line;
    // For a refused line only the result counts; the output values are not looked at.
    if (!r.names) continue;
    EXPECT_EQ(address, r.address) << r.line;
    if (r.mac) {
      EXPECT_TRUE(mac == macOf(r.mac)) << r.line;
    }
  }
}

}  // namespace
