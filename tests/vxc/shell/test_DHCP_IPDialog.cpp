// The terminal IP dialog, driven inside its modal loop.
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/pluginFiles.h"
#include "tests/vxc/shell/dialogsFixture.h"
#include "vxc/shell/DHCP_IPDialog.h"
#include "vxc/terminals/terminalCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using htmlayout::test::Driver;
using nettest::macOf;
using vxctest::dialogsTest;
using vxp::ipv4;

class ipDialogTest : public dialogsTest {
 protected:
  ::terminal *t = nullptr, *other = nullptr;
  void SetUp() override {
    dialogsTest::SetUp();
    t = addTerminal("00:1A:2B:00:00:01", "", ipv4(192, 0, 2, 10));
    other = addTerminal("00:1A:2B:00:00:02", "", ipv4(192, 0, 2, 20));
    ASSERT_TRUE(t->terminalID::setIP(ipv4(192, 0, 2, 10)));
    currentTerminal = t;
  }
  std::string ipFile() const { return install.readFile(terminal("00.1A.2B.00.00.01") + "ip"); }
  bool run(const std::function<void(Driver&)>& script) {
    return inDialog<bool>(u"VXIP", script, [] { return DHCP_IPDialog(); });
  }
};

TEST_F(ipDialogTest, refusedAddressesKeepTheDialogOpenAndChangeNothing) {
  struct row {
    std::u16string typed;
    int answer;  // of the range question, 0 when none is asked
    std::u16string box;
  };
  const std::vector<row> rows = {
      {u"192.168.1.300", 0, u"Указан неверный IP."},
      {u"192.0.2.20", 0, u"Найден терминал с совпадающим IP."},
      {u"255.255.255.255", 0, u"Указан неверный IP."},
      {u"203.0.113.5", vxwin::IDNO,
       u"Указанный IP не соответствует ни одному интерфейсу на этом сервере. Сохранить все равно?"},
  };
  run([&](Driver& ui) {
    for (const row& r : rows) {
      if (r.answer) boxes.answer(r.answer);
      ui.set_value("input#terminal_ip", r.typed);
      ui.click("button#terminalIP_save");
      EXPECT_EQ(lastBox(), r.box) << wideToUtf8(r.typed);
      EXPECT_TRUE(vxwin::isWindow(ui.window()));
    }
    EXPECT_EQ(ui.attribute("input#terminal_ip", "class"), u"");
    ui.set_value("input#terminal_ip", u"192.168.1.300");
    EXPECT_EQ(ui.attribute("input#terminal_ip", "class"), u"error");
  });
  EXPECT_EQ(t->ip, ipv4(192, 0, 2, 10));
  EXPECT_EQ(ipFile(), "192.0.2.10");
}

TEST_F(ipDialogTest, theAddressIsWrittenBeforeTheRestartIsOffered) {
  std::string fileWhenAsked;
  boxes.answer(vxwin::IDYES);  // outside every interface: save all the same
  boxes.then([&](const vxwin::MessageBoxInfo&) {
    fileWhenAsked = ipFile();
    return vxwin::IDNO;  // no restart: nothing leaves this machine
  });
  const bool changed = run([&](Driver& ui) {
    EXPECT_EQ(ui.text("input#terminal_ip"), u"192.0.2.10");
    ui.set_value("input#terminal_ip", u"203.0.113.5");
    ui.enter("input#terminal_ip");
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  });
  EXPECT_TRUE(changed);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Varnex");
  EXPECT_EQ(fileWhenAsked, "203.0.113.5");
  EXPECT_EQ(t->ip, ipv4(203, 0, 113, 5));
}

// The restart goes to the address the terminal had before; both addresses are loopback ones here, so the
// command stays on this machine whatever happens.
TEST_F(ipDialogTest, theRestartGoesToThePreviousAddress) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(514);
  at.sin_addr.s_addr = ipv4(127, 0, 0, 1);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4) != 0) {
    ::close(listener);
    GTEST_SKIP() << "port 514 on 127.0.0.1 is not ours (needs root and a free port)";
  }
  t->ip = ipv4(127, 0, 0, 1);
  setTerminalReplyTimeoutForTests(200);
  boxes.answer(vxwin::IDYES).answer(vxwin::IDYES);  // outside the interfaces: all the same; restart: yes
  EXPECT_TRUE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"127.0.0.2");
    ui.click("button#terminalIP_save");
  }));
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
  EXPECT_GE(accepted, 0) << "no command reached the previous address";
  if (accepted >= 0) ::close(accepted);
  ::close(listener);
  EXPECT_EQ(t->ip, ipv4(127, 0, 0, 2));
  EXPECT_EQ(ipFile(), "127.0.0.2");
}

// The address used to change in memory and the restart to be offered before the file was written; a failed
// write then left the console and the terminal disagreeing.
TEST_F(ipDialogTest, aFailedWriteRestoresTheOldAddressAndOffersNoRestart) {
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.01") + "ip"));
  vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.01") + "ip"));
  boxes.answer(vxwin::IDYES);
  run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"203.0.113.5");
    ui.click("button#terminalIP_save");
    EXPECT_TRUE(vxwin::isWindow(ui.window()));
  });
  vxfs::clearFaults();
  EXPECT_EQ(t->ip, ipv4(192, 0, 2, 10));
  EXPECT_EQ(ipFile(), "192.0.2.10");
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[1].box.text.find(u"ip"), std::u16string::npos);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Ошибка");
}

TEST_F(ipDialogTest, anEmptiedAddressIsClearedWithoutQuestionAndCancelReportsNothing) {
  EXPECT_TRUE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"");
    ui.click("button#terminalIP_save");
  }));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(t->ip, 0u);
  EXPECT_EQ(ipFile(), "");
  // Its own address again is no conflict; cancelled, the run reports nothing.
  EXPECT_FALSE(run([&](Driver& ui) {
    ui.set_value("input#terminal_ip", u"192.0.2.21");
    ui.click("button#terminalIP_cancel");
  }));
  // Saving without an edit closes the dialog but reports no change.
  EXPECT_FALSE(run([&](Driver& ui) {
    ui.click("button#terminalIP_save");
    EXPECT_FALSE(vxwin::isWindow(ui.window()));
  }));
}

}  // namespace
