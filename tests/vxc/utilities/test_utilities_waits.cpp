// The utilities' waits that hold the UI thread while the page is still served: the opener of an update folder,
// the update images' generation, the search for other DHCP servers and a service's start, stop and restart.
// What the user does during one belongs to it, however late it reaches the console; what the wait found is
// still shown.
#include "common/bindIPsList.h"
#include "common/filtersockets.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "common/secondDHCP.h"
#include "common/specLoad.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/process.h"
#include "platform/win/services.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/networkDoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/socketDouble.h"
#include "tests/support/tempInstall.h"
#include "tests/vxc/utilities/scriptedServices.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilities_network.h"
#include "vxc/utilities/utilities_terminals.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vxp::ipv4;

std::function<void()> inputDuringWait;

vxwin::LRESULT inputDuringWaitProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
  if (m != vxwin::WM_APP) return vxwin::defWindowProc(h, m, w, l);
  if (inputDuringWait) inputDuringWait();
  return 1;
}

// The tools page with one interface ("lan" 192.168.1.10/24), a scripted service backend, the version 7.1.15 with
// its plug-in, and the process layer's double.
class utilityWaitsTest : public vxctest::mainPageFixture {
 protected:
  utilityWaitsTest() : mainPageFixture(0x7C5C) {}
  vxctest::scriptedServices services;
  vxp::TableIpHelper table;
  vxtest::SocketDouble sockets;
  vxproc::ProcessDouble processes;
  static constexpr std::uint32_t lan = ipv4(192, 168, 1, 10);

  void SetUp() override {
    mainPageFixture::SetUp();
    vxsvc::install(&services);
    manageServices::timing().uiWait = [](int) {};
    manageServices::timing().watchWait = [](int) {};
    vxp::IpAdapter a;
    a.description = u"lan";
    a.ifIndex = 1;
    a.mtu = 1500;
    const std::uint8_t hw[6] = {0x02, 0, 0, 0, 1, 1};
    std::memcpy(a.hwAddress, hw, 6);
    a.hwLength = 6;
    a.unicast = {lan};
    table.adapterRows = {a};
    table.addressRows = {{lan, ipv4(255, 255, 255, 0), 1}};
    vxtest::useNetworkTable(&table);
    vxproc::setDouble(&processes);
    console().consoleMode = toolsMode;
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
  }
  void TearDown() override {
    EXPECT_TRUE(manageServices::waitForWatches(10000));
    vxproc::setDouble(nullptr);
    dhcpProbe_setListenTime(5000);
    vxtest::resetNetworkDoubles();
    specLibraries.clear();
    mainPageFixture::TearDown();
  }
  void show(utilityNumber utility) {
    console().consoleMode = toolsMode;
    console().currentUtility = utility;
    buildMainPage();
    ui.pump();
  }
  // The version 7.1.15 under the TFTP root with its plug-in, as the console finds it at start.
  void installVersion() {
    for (const char* f : {"version", "varnex.pxe", "packages"})
      install.writeFile(install.folder(6) + "7.1.15/" + f, std::strcmp(f, "version") ? "pxe 7.1.15" : "7.1.15\n");
    installedVersions.reset();
    installedVersions.scan(install.consoleFolder(6).c_str());
    specLibraries.clear();
    specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("7.1.15")).c_str());
  }
  std::string images() const { return install.folder(19) + "7.1.15/"; }
};

// A click on the "terminals" mode button, which would take the page away from under the wait's result, made
// from inside each wait (the mirror's input is served by the wait's pumps), again with that time after it,
// and once more made after it. The first two act on nothing; the last one acts.
TEST_F(utilityWaitsTest, inputMadeDuringAWaitActsOnNothingAndTheResultIsShown) {
  struct wait {
    const char* name;
    std::function<bool()> prepare;  // false: the row cannot run in this build
    std::function<void()> run;
    std::function<void()> shown;  // what the wait leaves on the page or behind it
  };
  const wait waits[] = {
      {"the update images' generation",
       [this] {
         if (!vxtest::havePlugin("7.1.15")) return false;
         installVersion();
         show(updateImagesUtility);
         return ui.exists("button#generateImage[version='7.1.15']");
       },
       [] { generateImage(u"7.1.15"); },
       [this] {
         EXPECT_TRUE(boxes.shown().empty());
         EXPECT_TRUE(install.exists(images() + "update.lst"));
         EXPECT_TRUE(ui.exists("button#openImage[version='7.1.15']"));
       }},
      {"the opener of an update folder",
       [this] {
         install.makeFolder(images());
         processes.requests.clear();
         install.writeFile(install.folder(2) + "xdg-open", "");
         show(updateImagesUtility);
         return true;
       },
       [] { openImage(u"7.1.15"); },
       [this] {
         ASSERT_EQ(processes.requests.size(), 1u);
         EXPECT_EQ(processes.requests[0].how.args, std::vector<std::string>{install.folder(19) + "7.1.15"});
       }},
      {"the search for other DHCP servers",
       [this] {
         sockets.interfaces = {{1, "lan"}};
         dhcpProbe_setListenTime(100);
         sockets.onSend = [this](const vxtest::SocketDouble::Datagram& d) {
           if (d.device != "lan") return;
           sockets.deliver(0xFFFFFFFF, 68, vxtest::dhcpServerReply(), ipv4(192, 168, 1, 1), 67, "lan");
         };
         show(secondDhcpUtility);
         return true;
       },
       [] { startDhcpSearch(); },
       [this] {
         EXPECT_EQ(ui.text("p#result"), u"Найдены DHCP-сервера: ");
         EXPECT_EQ(ui.find("plaintext#text_result").get_value().substr(0, 11), u"192.168.1.1");
       }},
      {"a service's start",
       [this] {
         services.states["Varnex TFTP"] = vxsvc::stateStopped;
         show(tftpServiceUtility);
         return true;
       },
       [] { utilityStartService(); },
       [this] {
         EXPECT_EQ(services.states["Varnex TFTP"], vxsvc::stateRunning);
         EXPECT_TRUE(ui.has_state("button#service_start", STATE_DISABLED));
       }},
      {"a service's stop",
       [this] {
         services.states["Varnex TFTP"] = vxsvc::stateRunning;
         show(tftpServiceUtility);
         return true;
       },
       [] { utilityStopService(); },
       [this] {
         EXPECT_EQ(services.states["Varnex TFTP"], vxsvc::stateStopped);
         EXPECT_FALSE(ui.has_state("button#service_start", STATE_DISABLED));
       }},
      {"a service's restart",
       [this] {
         services.states["Varnex TFTP"] = vxsvc::stateRunning;
         services.asked.clear();
         show(tftpServiceUtility);
         return true;
       },
       [] { utilityRestartService(); },
       [this] {
         EXPECT_EQ(services.asked, (std::vector<std::string>{"stop Varnex TFTP", "start Varnex TFTP"}));
         EXPECT_TRUE(ui.has_state("button#service_start", STATE_DISABLED));
       }},
  };
  HWND helper = vxtest::ownClassWindow(u"UtilityWaitInput", {}, inputDuringWaitProc);
  ASSERT_NE(helper, nullptr);
  const auto clickMadeAt = [&](std::int64_t at) {
    vxwin::setInputMadeAt(at);
    const bool clicked = ui.click("button#terminals");
    vxwin::setInputMadeAt(0);
    return clicked;
  };
  for (const wait& w : waits) {
    SCOPED_TRACE(w.name);
    if (!w.prepare()) {
      ADD_FAILURE() << "cannot be set up in this build (plug-ins not built?)";
      continue;
    }
    ASSERT_TRUE(ui.exists("button#terminals"));
    std::int64_t madeDuring = 0;
    bool wasBusy = false, clicked = false;
    inputDuringWait = [&] {
      wasBusy = busyWork::running();
      madeDuring = vxwin::inputClockNow();
      clicked = clickMadeAt(madeDuring);
    };
    // Waiting when the wait begins: the wait's own pumps serve it.
    vxwin::postMessage(helper, vxwin::WM_APP, 0, 0);
    w.run();
    inputDuringWait = nullptr;
    vxwin::pumpMessages();
    if (!madeDuring) {
      ADD_FAILURE() << "the click was never served";
      continue;
    }
    EXPECT_TRUE(wasBusy) << "the click was served inside the wait";
    EXPECT_TRUE(clicked);
    EXPECT_EQ(console().consoleMode, toolsMode) << "a click given during the wait";
    clickMadeAt(madeDuring);
    EXPECT_EQ(console().consoleMode, toolsMode) << "a click made during the wait, served after it";
    w.shown();
    ASSERT_TRUE(clickMadeAt(vxwin::inputClockNow() + 1));
    EXPECT_EQ(console().consoleMode, terminalsMode) << "a click made after the wait acts";
  }
  vxwin::destroyWindow(helper);
  vxwin::unregisterClass(u"UtilityWaitInput");
}

}  // namespace
