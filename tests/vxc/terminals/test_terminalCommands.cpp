// Terminal commands over TCP 514 against the simulated terminal (every reply it can give), the request and
// magic packet bytes, and the magic packet counted per interface between two private network namespaces.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/netns.h"
#include "tests/support/tempInstall.h"
#include "tests/support/testValues.h"
#include "tests/support/toolProcess.h"
#include "vxc/editor/logPane.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/terminals/terminalCommands.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using nettest::macOf;

using nettest::macOf;

using vxtest::ip;

// The iproute2 program, for the tools started through "ip netns exec" (they are started without a search).
std::string ipProgram() {
  for (const char* path : {"/usr/bin/ip", "/bin/ip", "/usr/sbin/ip", "/sbin/ip"})
    if (access(path, X_OK) == 0) return path;
  // Reached when none of the four paths can be executed.
  return "ip";
}

TEST(logPaneRequest, theRequestAndTheMagicPacketBytes) {
  char request[64];
  // 25 bytes: "0" with its NUL is 2, "vxc" twice with NULs is 8, "ask_videomodes" with its NUL is
  // 15. Command 0 has the shorter word "restart", 8 bytes with its NUL, hence 18. A command
  // outside 0 to 3 gives length 0.
  ASSERT_EQ(buildTerminalCommandRequest(3, request), 25);
  EXPECT_EQ(std::string(request, 25), std::string("0\0vxc\0vxc\0ask_videomodes\0", 25));
  EXPECT_EQ(buildTerminalCommandRequest(0, request), 18);
  EXPECT_EQ(buildTerminalCommandRequest(4, request), 0);
  EXPECT_EQ(buildTerminalCommandRequest(-1, request), 0);
  // Six bytes of 0xFF and sixteen copies of the MAC: 6 + 16 * 6 = 102. Copy k starts at 6 + 6 * k,
  // so the last one fills bytes 96 to 101.
  std::uint8_t packet[102];
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  buildMagicPacket(mac, packet);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(std::memcmp(packet + 6 + 6 * k, mac, 6), 0) << k;
}

// What one command against the simulated terminal must give.
struct commandCase {
  // More than a label: runCommandCases compares it with "no address" and "ARP fallback" to choose
  // the address, so renaming those cases changes what they test.
  const char* name;
  std::vector<std::string> serverArgs;  // after "commands"; empty: no server at all
  // 0 restart, 1 shutdown, 2 update, 3 ask_videomodes.
  int command;
  // Passes a reply buffer. The text of the terminal is then handed back as it is, without being
  // judged and without a log line or a box.
  bool wantReply;
  bool result;
  // Null is a check too: the log must then not grow at all.
  const char16_t* logLine;  // the line the terminal's log gets, or null
  const char16_t* box;      // the start of the box shown, or null
  const char* reply;        // with wantReply
};

const char16_t kWrong[] = u"Терминал Varnex не работает в сети. Получен неверный ответ";
const char16_t kNoAnswer[] = u"Нет ответа от терминала.";

std::string lastLine(const logviewControl& log) {
  // An empty log has no last index, and count - 1 would wrap around, so the count is tested first.
  const logLine* l = log.count ? log.lineAt(log.count - 1) : nullptr;
  return l ? wideToUtf8(std::u16string(l->text, l->length)) : std::string();
}

// Runs the cases in the calling network namespace; 0 when all went as expected, else 100 * case + step.
int runCommandCases(const std::string& tool, const std::vector<commandCase>& cases,
                    arp::NeighbourSource* neighbours = nullptr) {
  vxtest::TempInstall install;
  arp::setNeighbourSource(neighbours);
  // The file layer keeps its state for the whole process; it is reset before init so that it
  // starts over with the temporary install made above.
  fileio::resetForTests();
  if (!fileio::init()) return 1;
  setTerminalReplyTimeoutForTests(600);
  vxwin::ScriptedMessageBoxes boxes;
  // The window class has to exist before the window below is created from it by name.
  LoggingRegisterClass();
  vxwin::CreateParams p;
  p.className = u"loggingCtrl";
  HWND logging = vxwin::createWindow(p);
  vxapp::setLoggingWindow(logging);
  ::terminal t(macOf("00:11:22:33:44:77"), ip(127, 0, 0, 1));
  uiTerminals::add(&t);
  currentTerminal = &t;
  // One file for all cases. The servers add their words to it one after another, and the whole is
  // compared at the end.
  const std::string record = install.folder(10) + "commands.txt";
  int failed = 0;
  for (std::size_t i = 0; i < cases.size() && !failed; ++i) {
    const commandCase& c = cases[i];
    // Makes the result readable: 304 is the third case at step 4, a wrong box, and the test finds
    // its name at index 304 / 100 - 1 = 2. Results under 100 belong to no case.
    const int base = int(i + 1) * 100;
    std::unique_ptr<vxtest::ToolProcess> server;
    if (!c.serverArgs.empty()) {
      // With a count of 1 the server ends after one command. Its exit code can then be checked
      // below, and the next case can start a server on the same port.
      std::vector<std::string> argv{tool, "commands", "--count", "1", "--record", record};
      argv.insert(argv.end(), c.serverArgs.begin(), c.serverArgs.end());
      server = std::make_unique<vxtest::ToolProcess>(argv);
      if (server->line() != "ready") return base + 1;
    }
    const std::size_t boxesBefore = boxes.shown().size();
    const std::uint32_t linesBefore = t.log.count;
    // The command must leave the cursor as it found it, also when it fails.
    vxwin::HCURSOR cursor = vxwin::currentCursor();
    std::string reply;
    const std::uint32_t address = std::string(c.name) == "no address"     ? 0
                                  : std::string(c.name) == "ARP fallback" ? ip(192, 0, 2, 99)
                                                                          : ip(127, 0, 0, 1);
    const bool result = sendTerminalCommand(address, c.wantReply ? &reply : nullptr, c.command);
    // The line reaches the log through window messages, so they are pumped here. When a line is
    // expected the wait ends as soon as it arrives; when none is, a short wait gives an unwanted
    // one the chance to show up. The return value is not needed, as the count is checked below.
    linkstest::pumpUntil([&] { return t.log.count > linesBefore; }, c.logLine ? 60000 : 50);
    if (result != c.result) return base + 2;
    if (vxwin::currentCursor() != cursor) return base + 3;
    const auto shown = boxes.shown();
    if (c.box) {
      // Exactly one new box, whose text begins with the expected words; what follows them is not
      // compared.
      if (shown.size() != boxesBefore + 1 || shown.back().box.text.rfind(c.box, 0) != 0 ||
          shown.back().box.caption != u"Внимание")
        return base + 4;
    } else if (shown.size() != boxesBefore) {
      return base + 5;
    }
    if (c.logLine) {
      if (t.log.count != linesBefore + 1 || lastLine(t.log) != wideToUtf8(c.logLine)) return base + 6;
    } else if (t.log.count != linesBefore) {
      return base + 7;
    }
    if (c.reply && reply != c.reply) return base + 8;
    // Waits for the server to end, so its word is in the record before the next case starts or the
    // file is read.
    if (server && server->wait(60000) != 0) return base + 9;
  }
  std::ifstream in(record);
  std::stringstream words;
  words << in.rdbuf();
  // The terminal is a local of this function, so the global pointer and the table let go of it
  // before it is destroyed.
  currentTerminal = nullptr;
  uiTerminals::remove(&t);
  vxapp::setLoggingWindow(nullptr);
  vxwin::destroyWindow(logging);
  fileio::resetForTests();
  arp::setNeighbourSource(nullptr);
  // Every server that was asked recorded the word it got, in order.
  std::string expected;
  // Cases without a server and the one without an address leave no word. Those with a wrong,
  // missing or cut-off reply do, because the request had arrived by then.
  for (const commandCase& c : cases)
    if (!c.serverArgs.empty() && std::string(c.name) != "no address")
      expected += std::string(c.command == 0   ? "restart"
                              : c.command == 1 ? "shutdown"
                              : c.command == 2 ? "update"
                                               : "ask_videomodes") +
                  "\n";
  return words.str() == expected ? 0 : 99;
}

TEST(terminalCommands, everyReplyOfTheSimulatedTerminal) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  // The replies are matched without regard to case, and "when possible" decides before "going to
  // reboot": a text with both gives the line about the first opportunity. A silent terminal and
  // one that closes at once lead to the same box.
  const std::vector<commandCase> cases = {
      {"restart", {"--port", "514"}, 0, false, true, u"[vxc.exe] Терминал сейчас будет перегружен.", nullptr, nullptr},
      {"shutdown", {"--port", "514"}, 1, false, true, u"[vxc.exe] Терминал сейчас будет выключен.", nullptr, nullptr},
      {"update",
       {"--port", "514"},
       2,
       false,
       true,
       u"[vxc.exe] Терминал будет перегружен при первой возможности.",
       nullptr,
       nullptr},
      {"lower case",
       {"--text", "ok. going to reboot. bye"},
       0,
       false,
       true,
       u"[vxc.exe] Терминал сейчас будет перегружен.",
       nullptr,
       nullptr},
      {"when possible is not the first",
       {"--text", "OK. Going to reboot when possible."},
       0,
       false,
       true,
       u"[vxc.exe] Терминал будет перегружен при первой возможности.",
       nullptr,
       nullptr},
      {"wrong text", {"--text", "Permission denied."}, 0, false, false, nullptr, kWrong, nullptr},
      {"two segments", {"--split"}, 0, false, true, u"[vxc.exe] Терминал сейчас будет перегружен.", nullptr, nullptr},
      {"silent", {"--silent"}, 1, false, false, nullptr, kNoAnswer, nullptr},
      {"closed", {"--close"}, 1, false, false, nullptr, kNoAnswer, nullptr},
      {"video modes", {"--port", "514"}, 3, true, true, nullptr, nullptr, "1024x768 1280x1024 1920x1080"},
      {"any text with a reply buffer", {"--text", "whatever"}, 3, true, true, nullptr, nullptr, "whatever"},
      {"nobody listens", {}, 0, false, false, nullptr, u"Невозможно подключиться к терминалу.", nullptr},
      {"no address", {}, 0, false, false, nullptr, u"IP терминала не определен.", nullptr},
  };
  // A network of its own lets the simulated terminal take the fixed port 514 whatever the machine
  // itself runs there.
  const int rc = vxtest::runInPrivateNetwork([&] { return runCommandCases(tool, cases); });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << "needs root for a private network namespace";
  // Turns the code back into the case's name; codes below 100 come from the set-up or the final
  // comparison and print as "record".
  EXPECT_EQ(rc, 0) << (rc >= 100 && rc / 100 <= int(cases.size()) ? cases[std::size_t(rc / 100 - 1)].name : "record");
}

TEST(terminalCommands, aTerminalThatMovedIsFoundThroughTheNeighbourTable) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  const int rc = vxtest::runInPrivateNetwork([&] {
    // The terminal's known address answers nothing; the table says its MAC is now at 127.0.0.1.
    arp::FixedNeighbourSource table;
    arp::Entry e;
    e.ip = ip(127, 0, 0, 1);
    // Must be the MAC of the terminal that runCommandCases creates, since the moved terminal is
    // looked up by it.
    macOf("00:11:22:33:44:77").bytes(e.phys);
    e.physLength = 6;
    e.valid = true;
    e.device = "lo";
    table.entries.push_back(e);
    // The name selects the address 192.0.2.99. The command succeeds only by way of the table
    // entry, and the record must hold a single "restart": one request arrived, at the new address.
    const std::vector<commandCase> cases = {{"ARP fallback",
                                             {"--port", "514"},
                                             0,
                                             false,
                                             true,
                                             u"[vxc.exe] Терминал сейчас будет перегружен.",
                                             nullptr,
                                             nullptr}};
    return runCommandCases(tool, cases, &table);
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << "needs root for a private network namespace";
  EXPECT_EQ(rc, 0);
}

TEST(wakeOnLan, oneMagicPacketThroughEachInterface) {
  const std::string tool = vxtest::toolPath("vxsim_wol");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_wol is not built in this build folder";
  // The process id keeps test programs running at the same time from sharing a namespace or a
  // record file.
  const std::string peer = "vxwol" + std::to_string(getpid());
  const int rc = vxtest::runInPrivateNetwork([&]() -> int {
    using vxtest::run;
    // This namespace holds the console's side: two interfaces, each joined by a veth pair to the peer's
    // namespace, where the receiver listens on both.
    if (!run({"ip", "netns", "add", peer})) return 1;
    struct link {
      const char *here, *there, *hereAddress, *thereAddress;
    };
    const link links[] = {{"vxwa0", "vxwb0", "192.0.2.1/25", "192.0.2.2/25"},
                          {"vxwa1", "vxwb1", "192.0.2.129/25", "192.0.2.130/25"}};
    // From here on a failure is noted and not returned at once, so that the record file and the
    // peer's namespace are still removed below.
    int failed = 0;
    for (const link& l : links) {
      if (!run({"ip", "link", "add", l.here, "type", "veth", "peer", "name", l.there, "netns", peer}) ||
          !run({"ip", "addr", "add", l.hereAddress, "dev", l.here}) || !run({"ip", "link", "set", l.here, "up"}) ||
          !run({"ip", "-n", peer, "addr", "add", l.thereAddress, "dev", l.there}) ||
          !run({"ip", "-n", peer, "link", "set", l.there, "up"}))
        failed = 2;
    }
    run({"ip", "-n", peer, "link", "set", "lo", "up"});
    std::string record = "/tmp/" + peer + ".txt";
    std::remove(record.c_str());
    if (!failed) {
      // The receiver has to run inside the peer's namespace, hence the start through "ip netns
      // exec". It ends after two packets, or when its lifetime is over if they do not come.
      vxtest::ToolProcess receiver({ipProgram(), "netns", "exec", peer, tool, "--port", "9", "--count", "2",
                                    "--lifetime-ms", "5000", "--record", record});
      if (receiver.line() != "ready") failed = 3;
      // Reads the interfaces again, now those of this namespace. The count of 2 is the two veth
      // ends; the loopback interface, which a namespace also has, must not be among them.
      netInterfaces::reset();
      netInterfaces::init();
      if (!failed && netInterfaces::count() != 2) failed = 4;
      // Give the links a moment to come up before the broadcast goes out.
      for (int i = 0; i < 20 && !failed; ++i) usleep(50 * 1000);
      if (!failed && sendMagicPackets(macOf("00:1A:2B:3C:4D:5E"), 9) != 2) failed = 5;
      if (!failed && receiver.wait(60000) != 0) failed = 6;
      netInterfaces::reset();
    }
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(record.c_str());
    // Removing the namespace takes the veth ends inside it away, and with them their partners on
    // this side.
    run({"ip", "netns", "del", peer});
    if (failed) return failed;
    if (lines.size() != 2) return 7;
    // The packets may be recorded in either order, so both lines are searched. The sender's
    // address paired with the receiving interface shows that each packet left through its own
    // link, which two packets over one link would not satisfy.
    const bool first = lines[0] == "ok 00:1A:2B:3C:4D:5E from 192.0.2.1 on vxwb0" ||
                       lines[1] == "ok 00:1A:2B:3C:4D:5E from 192.0.2.1 on vxwb0";
    const bool second = lines[0] == "ok 00:1A:2B:3C:4D:5E from 192.0.2.129 on vxwb1" ||
                        lines[1] == "ok 00:1A:2B:3C:4D:5E from 192.0.2.129 on vxwb1";
    return first && second ? 0 : 8;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << "needs root for private network namespaces";
  EXPECT_EQ(rc, 0);
}

}  // namespace
