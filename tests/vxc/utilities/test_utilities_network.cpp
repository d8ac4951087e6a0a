// The network pages of the utilities pane on the headless engine: listen interfaces and routers, DHCP address
// ranges, the DHCP ignore list, the search for other DHCP servers and the boot type, against a table of
// interfaces, the socket layer's double and a scripted service backend.
#include "common/DHCPIgnoreMACs.h"
#include "common/bindIPsList.h"
#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "common/secondDHCP.h"
#include "common/terminalDHCP.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/networkDoubles.h"
#include "tests/support/socketDouble.h"
#include "tests/vxc/utilities/scriptedServices.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilities_network.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vxp::ipv4;

// Builds one row of the interface table. The low byte of the index ends the hardware address, so
// adapters with different indexes differ: index 2 gives 02:00:00:00:01:02.
vxp::IpAdapter adapter(const char16_t* name, std::uint32_t index, std::uint32_t address, std::uint32_t gateway) {
  vxp::IpAdapter a;
  a.description = name;
  a.ifIndex = index;
  a.mtu = 1500;
  // The cast is needed because a braced list does not accept narrowing from a variable.
  const std::uint8_t hw[6] = {0x02, 0, 0, 0, 1, std::uint8_t(index)};
  std::memcpy(a.hwAddress, hw, 6);
  a.hwLength = 6;
  a.unicast = {address};
  if (gateway) a.gateways = {gateway};
  return a;
}

// Two interfaces: "lan" 192.168.1.10/24 with the gateway 192.168.1.1, and "lab" 10.0.0.5/8 without a gateway.
class networkPagesTest : public vxctest::mainPageFixture {
 protected:
  networkPagesTest() : mainPageFixture(0x7C48) {}
  // The three doubles are handed to the code under test by address in SetUp, or used by it during
  // the test, so they are members that live as long as the test does.
  vxctest::scriptedServices services;
  vxp::TableIpHelper table;
  vxtest::SocketDouble sockets;
  static constexpr std::uint32_t lan = ipv4(192, 168, 1, 10), lab = ipv4(10, 0, 0, 5);

  void SetUp() override {
    mainPageFixture::SetUp();
    vxsvc::install(&services);
    // Both waits of the service code become empty functions, so that a restart or a start watch
    // set off by a save does not spend real time here.
    manageServices::timing().uiWait = [](int) {};
    manageServices::timing().watchWait = [](int) {};
    // The markup in the first name is deliberate: the interfaces page has to show it as plain
    // text. The address rows are tied to the adapters by the index in their last field, 1 for lan
    // and 2 for lab.
    table.adapterRows = {adapter(u"lan <b>", 1, lan, ipv4(192, 168, 1, 1)), adapter(u"lab", 2, lab, 0)};
    table.addressRows = {{lan, ipv4(255, 255, 255, 0), 1}, {lab, ipv4(255, 0, 0, 0), 2}};
    // The rows have to be filled before this call. A test that replaces them calls useInterfaces
    // again before it shows a page.
    useInterfaces();
    console().consoleMode = toolsMode;
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
  }
  // Puts back what outlives one test: armed file faults, the network doubles, the console's ignore
  // list with its flag, and the boot type. Anything left over would show up in the next test's
  // pages.
  void TearDown() override {
    // A start watch a click began ends before what it may touch goes.
    EXPECT_TRUE(manageServices::waitForWatches(10000));
    // Drops a fault that is still armed when a test left early through an ASSERT between arming
    // and clearing it.
    vxfs::clearFaults();
    vxtest::resetNetworkDoubles();
    consoleIgnoreList().macs.deleteAll();
    consoleIgnoreList().flag = 0;
    bootType = 1;
    mainPageFixture::TearDown();
  }
  void useInterfaces() { vxtest::useNetworkTable(&table); }
  // Opens one page of the pane by its number: 7 interfaces, 8 ranges, 9 ignore list, 10 server
  // search, 16 boot type. The number is stored first because buildMainPage builds the page it
  // names. Calling show again discards unsaved edits, which the tests use to start from the stored
  // state.
  void show(int utility) {
    console().currentUtility = static_cast<utilityNumber>(utility);
    buildMainPage();
    ui.pump();
  }
  void setBindIP(const std::string& bytes) {
    reg::Key k = reg::invalidKey;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
    reg::setValue(k, std::string_view("BindIP"), reg::multiSz, bytes.data(), std::uint32_t(bytes.size()));
    reg::closeKey(k);
  }
  // Returns the stored bytes with their NULs, so that comparisons cover the terminators too. A key
  // that does not open gives "?" and a value that cannot be read gives "missing", which keeps the
  // two apart in a failure message.
  std::string bindIP() {
    reg::Key k = reg::invalidKey;
    if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return "?";
    std::uint8_t raw[2048];
    // Holds the buffer's capacity going in and the number of bytes read coming out; the string
    // returned below is cut to the latter.
    std::uint32_t size = sizeof raw, type = 0;
    const int r = reg::queryValue(k, std::string_view("BindIP"), &type, raw, &size);
    reg::closeKey(k);
    return r == reg::ok ? std::string(reinterpret_cast<char*>(raw), size) : "missing";
  }
  // Tells an absent file ("missing") from an empty one (""). The tests rely on the difference: a
  // removed router file is absent, while a ranges file without rows is empty.
  std::string dhcpFile(const char* name) const {
    return install.exists(dhcp() + name) ? install.readFile(dhcp() + name) : "missing";
  }
  // Puts text into a field as typing would, even when the field is disabled.
  void setField(htmlayout::dom::element e, const char16_t* text) {
    // The arguments are the state bits to set, then the bits to clear, so this clears the disabled
    // state before the value goes in.
    e.set_state(0, STATE_DISABLED, true);
    e.set_value(text);
  }
  // Gives an empty string when no box was shown, so a comparison fails normally instead of reading
  // the back of an empty list.
  std::u16string lastBox() const { return boxes.shown().empty() ? u"" : boxes.shown().back().box.text; }
};

// ================================================================ listen interfaces and routers

TEST_F(networkPagesTest, theInterfacesPageListsEachInterfaceWithItsRouter) {
  install.writeFile(dhcp() + "router_192.168.1.10", "192.168.1.254");
  show(7);
  EXPECT_EQ(ui.text("div.utility_header"), u"Интерфейсы");
  EXPECT_TRUE(ui.has_state("button#radioInterfacesAll", STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("button#radioInterfacesList", STATE_CHECKED));
  // An empty listen list: the ticks show what is served (the private addresses) and stay locked.
  EXPECT_EQ(ui.attribute("table#tableInterfacesIP", "flag"), u" disabled ");
  EXPECT_TRUE(ui.has_state("button#selectAll", STATE_DISABLED));
  const auto ticks = ui.find_all("button[name=interfaceIP]");
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].attribute("value"), u"192.168.1.10");
  EXPECT_EQ(ticks[0].text(), u"192.168.1.10\\255.255.255.0");
  EXPECT_EQ(ticks[1].text(), u"10.0.0.5\\255.0.0.0");
  for (const auto& t : ticks) EXPECT_TRUE(t.get_state(STATE_CHECKED) && t.get_state(STATE_DISABLED));
  // The adapter's name is text, not markup.
  EXPECT_EQ(ui.find_all("table#tableInterfacesIP td")[0].text(), u"lan <b>");
  EXPECT_FALSE(ui.exists("table#tableInterfacesIP b"));

  const auto fields = ui.find_all("input[name=routerIP]");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].get_value(), u"192.168.1.254");
  EXPECT_EQ(fields[0].attribute("mask"), u"255.255.255.0");
  EXPECT_FALSE(fields[0].get_state(STATE_DISABLED));
  // No gateway: the interface's own address, taken as the default.
  EXPECT_EQ(fields[1].get_value(), u"10.0.0.5");
  EXPECT_TRUE(fields[1].get_state(STATE_DISABLED));
  EXPECT_TRUE(ui.find_all("button[name=defaultRouter]")[1].get_state(STATE_CHECKED));

  // A listen list: its radio and unlocked ticks of the listed interfaces only.
  setBindIP(std::string("10.0.0.5\0\0", 10));
  // The page has to be built again to show the list just written: 8 characters and 2 NULs make its
  // 10 bytes.
  show(7);
  EXPECT_TRUE(ui.has_state("button#radioInterfacesList", STATE_CHECKED));
  EXPECT_EQ(ui.attribute("table#tableInterfacesIP", "flag"), u"");
  EXPECT_FALSE(ui.find_all("button[name=interfaceIP]")[0].get_state(STATE_CHECKED));
  EXPECT_TRUE(ui.find_all("button[name=interfaceIP]")[1].get_state(STATE_CHECKED));
  EXPECT_FALSE(ui.find_all("button[name=interfaceIP]")[1].get_state(STATE_DISABLED));
}

TEST_F(networkPagesTest, savingTheInterfacesWritesTheRoutersAndTheListenList) {
  const std::string before("192.168.1.10\0\0", 14);
  struct row {
    const char* name;
    bool listMode;
    bool tickLan, tickLab;
    const char16_t* lanRouter;  // null: as shown
    const char16_t* labRouter;
    const char16_t* box;  // null: saved
    // The expected raw value. A single NUL is the empty list, which means every interface; both
    // addresses take 12 + 1 + 8 + 2 = 23 bytes. The literals are split after "\0" because the
    // digits that follow would otherwise join it: "\010" is one octal escape.
    std::string listen;
    const char* lanFile;
    const char* labFile;
  } rows[] = {
      {"list of both", true, true, true, u"192.168.1.254", nullptr, nullptr,
       std::string("192.168.1.10\0"
                   "10.0.0.5\0\0",
                   23),
       "192.168.1.254", "10.1.1.1"},
      {"all interfaces", false, true, true, nullptr, u"10.0.0.77", nullptr, std::string("\0", 1), "192.168.1.200",
       "10.0.0.77"},
      {"an unticked row is not looked at", true, false, true, u"nonsense", u"10.9.9.9", nullptr,
       std::string("10.0.0.5\0\0", 10), "192.168.1.200", "10.9.9.9"},
      {"no router on an interface without one", true, true, true, nullptr, u"0.0.0.0", nullptr,
       std::string("192.168.1.10\0"
                   "10.0.0.5\0\0",
                   23),
       "192.168.1.200", "missing"},
      {"the interface itself is its default", true, true, true, u"192.168.1.10", nullptr, nullptr,
       std::string("192.168.1.10\0"
                   "10.0.0.5\0\0",
                   23),
       "missing", "10.1.1.1"},
      // A later bad row refuses the whole save: the rows before it keep their files.
      {"a bad router", true, true, true, u"192.168.1.254", u"10.0.0", u"Неправильно указан шлюз.", before,
       "192.168.1.200", "10.1.1.1"},
      {"a router in another subnet", true, true, true, u"192.168.1.254", u"192.168.1.1",
       u"Шлюз находится не в той же подсети, что интерфейс.", before, "192.168.1.200", "10.1.1.1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    setBindIP(before);
    install.writeFile(dhcp() + "router_192.168.1.10", "192.168.1.200");
    install.writeFile(dhcp() + "router_10.0.0.5", "10.1.1.1");
    // The router files were written directly and not through routers, so what it holds from the
    // previous entry is dropped before the page is built.
    routers::reset();
    show(7);
    // The radio is clicked before the ticks are set, so that nothing the click does to them can
    // change what the entry asks for.
    ASSERT_TRUE(ui.click(r.listMode ? "button#radioInterfacesList" : "button#radioInterfacesAll"));
    auto ticks = ui.find_all("button[name=interfaceIP]");
    auto fields = ui.find_all("input[name=routerIP]");
    ASSERT_EQ(ticks.size(), 2u);
    // Sets the state directly instead of clicking, so the result does not depend on what the tick
    // was. The first two arguments, bits to set and bits to clear, trade places for an interface
    // that is to be unticked.
    ticks[0].set_state(r.tickLan ? STATE_CHECKED : 0, r.tickLan ? 0 : STATE_CHECKED, true);
    ticks[1].set_state(r.tickLab ? STATE_CHECKED : 0, r.tickLab ? 0 : STATE_CHECKED, true);
    if (r.lanRouter) setField(fields[0], r.lanRouter);
    if (r.labRouter) setField(fields[1], r.labRouter);
    // Boxes add up over the entries, so each save is measured against the count taken just before
    // it.
    const std::size_t shown = boxes.shown().size();
    ASSERT_TRUE(ui.click("button#saveInterfaces"));
    if (r.box) {
      ASSERT_EQ(boxes.shown().size(), shown + 1);
      EXPECT_EQ(lastBox(), r.box);
      EXPECT_EQ(boxes.shown().back().box.caption, u"Ошибка");
    } else {
      EXPECT_EQ(boxes.shown().size(), shown);
    }
    EXPECT_EQ(bindIP(), r.listen);
    EXPECT_EQ(dhcpFile("router_192.168.1.10"), r.lanFile);
    EXPECT_EQ(dhcpFile("router_10.0.0.5"), r.labFile);
  }
}

// A listed interface that is down has no row: a save of the others keeps it listed, unless the user chose to
// listen on every interface.
TEST_F(networkPagesTest, aListedInterfaceThePageDoesNotShowStaysListed) {
  const std::string before("192.168.1.10\0"
                           "172.16.0.9\0\0",
                           25);
  struct row {
    const char* name;
    bool listMode;
    bool tickLab;
    std::string listen;
  } rows[] = {
      {"ticks changed", true, true,
       std::string("192.168.1.10\0"
                   "10.0.0.5\0"
                   "172.16.0.9\0\0",
                   34)},
      {"nothing changed", true, false, before},
      {"all interfaces", false, false, std::string("\0", 1)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    setBindIP(before);
    show(7);
    ASSERT_TRUE(ui.click(r.listMode ? "button#radioInterfacesList" : "button#radioInterfacesAll"));
    auto ticks = ui.find_all("button[name=interfaceIP]");
    ASSERT_EQ(ticks.size(), 2u);
    // Only lab's tick is set by hand. The tick of lan comes from the list, which is what makes the
    // "nothing changed" entry a plain save of the page as shown.
    ticks[1].set_state(r.tickLab ? STATE_CHECKED : 0, r.tickLab ? 0 : STATE_CHECKED, true);
    const std::size_t shown = boxes.shown().size();
    ASSERT_TRUE(ui.click("button#saveInterfaces"));
    EXPECT_EQ(boxes.shown().size(), shown);
    EXPECT_EQ(bindIP(), r.listen);
  }
}

// A write that fails, at any step of the save: a box names the file and the reason, the page keeps what the user
// set, and no service restarts.
TEST_F(networkPagesTest, aFailedWriteOfTheInterfacesSaveIsToldKeepsTheEditAndRestartsNothing) {
  // Both services run, so a restart that should not happen would be recorded in asked. With
  // stopped services the check for an empty record would prove nothing.
  services.states = {{"Varnex TFTP", vxsvc::stateRunning}, {"Varnex DHCP", vxsvc::stateRunning}};
  const std::string before("192.168.1.10\0\0", 14);
  const std::string both("192.168.1.10\0"
                         "10.0.0.5\0\0",
                         23);
  // Faults are matched by the console's form of a path, not the host's, hence the conversion. The
  // third path is the registry's file: failing its rename makes the write of BindIP fail.
  const std::u16string lanFile = vxtest::TempInstall::console(dhcp() + "router_192.168.1.10");
  const std::u16string labFile = vxtest::TempInstall::console(dhcp() + "router_10.0.0.5");
  const std::u16string hive = vxtest::TempInstall::console(install.root() + "registry/system.reg");
  struct failure {
    const char* name;
    std::u16string path;
    vxfs::Op op;
    const char16_t* shown;  // in the box
    const char* lanFile;    // on disk after it
    const char* labFile;
  } failures[] = {
      {"the first router", lanFile, vxfs::Op::rename, u"router_192.168.1.10: нет прав на запись.", "192.168.1.200",
       "10.1.1.1"},
      {"the second router's removal", labFile, vxfs::Op::remove, u"router_10.0.0.5: нет прав на запись.",
       "192.168.1.254", "10.1.1.1"},
      {"BindIP after the routers", hive, vxfs::Op::rename,
       u"список интерфейсов (параметр реестра BindIP): нет прав на запись.", "192.168.1.254", "missing"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    setBindIP(before);
    install.writeFile(dhcp() + "router_192.168.1.10", "192.168.1.200");
    install.writeFile(dhcp() + "router_10.0.0.5", "10.1.1.1");
    routers::reset();
    show(7);
    ASSERT_TRUE(ui.click("button#radioInterfacesList"));
    auto ticks = ui.find_all("button[name=interfaceIP]");
    auto fields = ui.find_all("input[name=routerIP]");
    for (auto& tick : ticks) tick.set_state(STATE_CHECKED, 0, true);
    setField(fields[0], u"192.168.1.254");
    setField(fields[1], u"0.0.0.0");
    boxes.clear();
    services.asked.clear();
    // Armed last, so that the setup above, which also writes the registry and these router files,
    // cannot use the fault up. The error number decides the reason given in the box.
    vxfs::failNext(f.op, f.path, EACCES);
    ASSERT_TRUE(ui.click("button#saveInterfaces"));
    // Cleared at once, because the next entry begins by writing the registry again.
    vxfs::clearFaults();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(lastBox().find(f.shown), std::u16string::npos) << vxfs::toUtf8(lastBox());
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
    // Checked even in the case where both router files were already changed: the restart depends
    // on the whole save succeeding.
    EXPECT_TRUE(services.asked.empty());
    EXPECT_EQ(bindIP(), before);
    EXPECT_EQ(dhcpFile("router_192.168.1.10"), f.lanFile);
    EXPECT_EQ(dhcpFile("router_10.0.0.5"), f.labFile);
    // The page: what the user set, for the next save.
    fields = ui.find_all("input[name=routerIP]");
    EXPECT_EQ(fields[0].get_value(), u"192.168.1.254");
    EXPECT_EQ(fields[1].get_value(), u"0.0.0.0");
    // Looked up again after the save, like the fields, so that the check sees what is on the page
    // now and not elements held from before.
    ticks = ui.find_all("button[name=interfaceIP]");
    EXPECT_TRUE(ticks[0].get_state(STATE_CHECKED));
    EXPECT_TRUE(ticks[1].get_state(STATE_CHECKED));
  }
  // Written at last, they restart the services that run.
  boxes.clear();
  // Saved with no further edit. The page still holds the last entry's values, and its router files
  // are already in place, so what was left to write is BindIP.
  ASSERT_TRUE(ui.click("button#saveInterfaces"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(bindIP(), both);
  EXPECT_FALSE(services.asked.empty());
}

TEST_F(networkPagesTest, anInterfaceWithoutAnyGatewayCanBeSaved) {
  // What a system reports for an isolated boot network: no gateway at all.
  show(7);
  // The gateway is zeroed after the page is shown, and the table is then refilled from the changed
  // entry. This differs from an adapter that merely lists no gateway, where the field shows the
  // interface's own address.
  netInterfaces::findByIP(lab)->gateway = 0;
  fillInterfacesTable();
  EXPECT_EQ(ui.find_all("input[name=routerIP]")[1].get_value(), u"0.0.0.0");
  // Written after the table was filled, so the field still says 0.0.0.0. The save then has a file
  // to remove, which the last check looks for.
  install.writeFile(dhcp() + "router_10.0.0.5", "10.1.1.1");
  ASSERT_TRUE(ui.click("button#saveInterfaces"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(dhcpFile("router_10.0.0.5"), "missing");
}

TEST_F(networkPagesTest, aListenListLongerThanItsReaderTakesIsRefused) {
  // 17 addresses of 15 characters make 273 bytes, 16 make 257: the reader takes 260.
  table.adapterRows.clear();
  table.addressRows.clear();
  for (std::uint8_t i = 0; i < 17; ++i) {
    const std::uint32_t a = ipv4(192, 168, std::uint8_t(100 + i), 101);
    table.adapterRows.push_back(adapter(u"nic", 10u + i, a, 0));
    table.addressRows.push_back({a, ipv4(255, 255, 255, 0), 10u + i});
  }
  useInterfaces();
  // One listed address opens the page in list mode, where "select all" is not locked. It also
  // gives the refused save a known value to leave alone.
  const std::string before("192.168.100.101\0\0", 17);
  setBindIP(before);
  show(7);
  ASSERT_TRUE(ui.click("button#selectAll"));
  ASSERT_TRUE(ui.click("button#saveInterfaces"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(lastBox().find(u"Список интерфейсов слишком длинный"), std::u16string::npos);
  EXPECT_EQ(bindIP(), before);

  // Unticking the last interface brings the list down to 16 × 16 + 1 = 257 bytes, which fits. The
  // box count then stays at the one from the refusal.
  ui.find_all("button[name=interfaceIP]")[16].set_state(0, STATE_CHECKED, true);
  ASSERT_TRUE(ui.click("button#saveInterfaces"));
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(bindIP().size(), 257u);
  // Read back through the list's own reader, to show that what was saved is also taken in whole.
  EXPECT_EQ(bindIPsList::count(), 16u);
}

TEST_F(networkPagesTest, aSaveRestartsTheServicesThatAreNotStoppedAndComesBack) {
  // Four different states in one save: the running and the starting service are restarted, while
  // the stopped and the paused one are left as they are.
  services.states = {{"Varnex TFTP", vxsvc::stateRunning},
                     {"Varnex DHCP", vxsvc::stateStopped},
                     {"Varnex HTTP", vxsvc::statePaused},
                     {"Varnex HTTPS", vxsvc::stateStartPending}};
  show(7);
  ASSERT_TRUE(ui.click("button#saveInterfaces"));
  // The order matters as well: each service is stopped and started before the next one is touched.
  EXPECT_EQ(services.asked, (std::vector<std::string>{"stop Varnex TFTP", "start Varnex TFTP", "stop Varnex HTTPS",
                                                      "start Varnex HTTPS"}));
  EXPECT_EQ(console().currentUtility, 7);
  EXPECT_EQ(ui.find_all("button[name=interfaceIP]").size(), 2u);

  // Without administrator rights the page is locked with its hint, and a save touches no service.
  services.administrator = false;
  // Cleared so that the restarts of the first save are not taken for new ones. The missing right
  // is set before the page is built, because the lock and its hint are part of the page.
  services.asked.clear();
  show(7);
  EXPECT_TRUE(ui.has_attribute("div.utility_contents", "disabled"));
  EXPECT_NE(ui.text("div#utility_fill").find(u"Запустите конфигуратор под администратором"), std::u16string::npos);
  // Called directly because the page is locked, so the check reaches the save itself and does not
  // stop at the disabled button.
  saveInterfaces();
  EXPECT_TRUE(services.asked.empty());
  EXPECT_EQ(bindIP(), std::string("\0", 1));
}

// ================================================================ DHCP address ranges

TEST_F(networkPagesTest, theRangesPageEditsMovesDeletesAndSavesItsRows) {
  services.states = {{"Varnex DHCP", vxsvc::stateRunning}};
  install.writeFile(dhcp() + "ip_range", "192.168.1.100-192.168.1.150\n10.1.0.1-10.1.0.9\n");
  show(8);
  EXPECT_EQ(ui.text("div.utility_header"), u"Диапазоны IP-адресов DHCP");
  auto selects = ui.find_all("select#iterfacesList");
  ASSERT_EQ(selects.size(), 3u);
  EXPECT_EQ(selects[0].attribute("num"), u"0");
  EXPECT_EQ(selects[1].attribute("num"), u"1");
  EXPECT_EQ(selects[2].attribute("num"), u"new");
  EXPECT_EQ(selects[0].find_first("caption").text(), u"192.168.1.10");
  EXPECT_EQ(selects[1].find_first("caption").text(), u"10.0.0.5");
  // The new row chooses nothing until the user does.
  EXPECT_EQ(selects[2].find_first("caption").text(), u"");
  EXPECT_EQ(ui.find_all("span#comment")[0].text(), u"Возможны адреса от 192.168.1.1\nи до 192.168.1.254");

  // The new row becomes row 2 with the interface's possible addresses, and a new row appears below.
  ASSERT_TRUE(ui.choose_text("select#iterfacesList[num=new]", u"192.168.1.10"));
  // Looked up again because choosing an interface in the new row added one; the earlier list still
  // has three entries.
  selects = ui.find_all("select#iterfacesList");
  ASSERT_EQ(selects.size(), 4u);
  EXPECT_EQ(selects[2].attribute("num"), u"2");
  EXPECT_EQ(selects[3].attribute("num"), u"new");
  EXPECT_EQ(ui.find_all("input#firstip_editValue")[2].get_value(), u"192.168.1.1");
  EXPECT_EQ(ui.find_all("input#lastip_editValue")[2].get_value(), u"192.168.1.254");

  // Row 0 moves to the other interface's network.
  ASSERT_TRUE(ui.choose_text("select#iterfacesList[num='0']", u"10.0.0.5"));
  EXPECT_EQ(ui.find_all("input#firstip_editValue")[0].get_value(), u"10.168.1.100");
  EXPECT_EQ(ui.find_all("input#lastip_editValue")[0].get_value(), u"10.168.1.150");
  EXPECT_EQ(ui.find_all("span#comment")[0].text(), u"Возможны адреса от 10.0.0.1\nи до 10.255.255.254");

  // Row 1 deleted: an empty row that is not written.
  ASSERT_TRUE(ui.click(ui.find_all("button#editDelete")[1]));
  ui.find_all("input#lastip_editValue")[1].set_value(u"192.168.1.20");
  ASSERT_TRUE(ui.click("button#saveRanges"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(dhcpFile("ip_range"), "10.168.1.100-10.168.1.150\n192.168.1.1-192.168.1.20\n");
  EXPECT_EQ(services.asked, (std::vector<std::string>{"stop Varnex DHCP", "start Varnex DHCP"}));
  EXPECT_EQ(console().currentUtility, 8);
  // The page is built again from the file.
  EXPECT_EQ(ui.find_all("select#iterfacesList").size(), 3u);

  // Every row deleted: an empty file.
  for (auto& b : ui.find_all("button#editDelete")) ASSERT_TRUE(ui.click(b));
  ASSERT_TRUE(ui.click("button#saveRanges"));
  // An empty string, not "missing": the file is kept with no ranges in it.
  EXPECT_EQ(dhcpFile("ip_range"), "");
}

// An "ip_range" that cannot be written: the box names it with the reason, the page keeps the user's rows for the
// next save, and the DHCP service is not restarted for ranges it has not got.
TEST_F(networkPagesTest, aRangesFileThatCannotBeWrittenIsToldAndTheServiceKeepsRunning) {
  services.states = {{"Varnex DHCP", vxsvc::stateRunning}};
  const std::string file = "192.168.1.100-192.168.1.150\n";
  install.writeFile(dhcp() + "ip_range", file);
  show(8);
  // The edit makes the page differ from the file, so the last check can tell a page that kept the
  // user's value from one built again from disk.
  ui.find_all("input#lastip_editValue")[0].set_value(u"192.168.1.120");
  // The fault hits the rename that puts the new file in place, so the old content has to survive.
  // The read-only error gives another reason text than the access error used for the interfaces.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(dhcp() + "ip_range"), EROFS);
  ASSERT_TRUE(ui.click("button#saveRanges"));
  vxfs::clearFaults();
  ASSERT_EQ(boxes.shown().size(), 1u);
  // Searching backwards from position 0 can match at the very start only, so this checks how the
  // text begins.
  EXPECT_EQ(lastBox().rfind(u"Невозможно сохранить файл ", 0), 0u);
  EXPECT_NE(lastBox().find(u"ip_range: файловая система доступна только для чтения."), std::u16string::npos);
  EXPECT_TRUE(services.asked.empty());
  EXPECT_EQ(dhcpFile("ip_range"), file);
  EXPECT_EQ(ui.find_all("input#lastip_editValue")[0].get_value(), u"192.168.1.120");
  EXPECT_EQ(console().currentUtility, 8);
}

TEST_F(networkPagesTest, badRangesAreMarkedAndNothingIsWritten) {
  const std::string file = "192.168.1.100-192.168.1.150\n";
  struct row {
    const char16_t* first;
    const char16_t* last;
  } rows[] = {
      {u"192.168.1.9", u"192.168.1.2"},    // first above last
      {u"192.168.1", u"192.168.1.2"},      // no address
      {u"10.0.0.7", u"10.0.0.9"},          // outside the row's interface: it would vanish from the file
      {u"192.168.1.50", u"192.168.2.50"},  // ends in two subnets
  };
  // The file and the page are made anew for each pair, so a mark left by the previous one cannot
  // satisfy the check.
  for (const row& r : rows) {
    SCOPED_TRACE(vxfs::toUtf8(r.first));
    install.writeFile(dhcp() + "ip_range", file);
    show(8);
    ui.find("input#firstip_editValue").set_value(r.first);
    ui.find("input#lastip_editValue").set_value(r.last);
    const std::size_t shown = boxes.shown().size();
    ASSERT_TRUE(ui.click("button#saveRanges"));
    ASSERT_EQ(boxes.shown().size(), shown + 1);
    EXPECT_EQ(lastBox(), u"Указаны некорректные диапазоны.");
    // The mark is on the table cell around the input, not on the input itself.
    EXPECT_EQ(ui.find("input#firstip_editValue").select_parent("td").attribute("class"), u"range_error");
    EXPECT_EQ(dhcpFile("ip_range"), file);
  }
  // A row that is no range cannot be moved to another interface; it stays as it is.
  ui.find("input#firstip_editValue").set_value(u"nonsense");
  ASSERT_TRUE(ui.choose_text("select#iterfacesList[num='0']", u"10.0.0.5"));
  EXPECT_EQ(lastBox(), u"Ошибка в диапазоне.");
  EXPECT_EQ(ui.text("input#firstip_editValue"), u"nonsense");
  EXPECT_EQ(ui.text("span#comment"), u"Возможны адреса от 192.168.1.1\nи до 192.168.1.254");
  // A single address is a range.
  show(8);
  // Equal ends pass, so the order check refuses a first address above the last one but not one
  // equal to it.
  ui.find("input#firstip_editValue").set_value(u"192.168.1.7");
  ui.find("input#lastip_editValue").set_value(u"192.168.1.7");
  ASSERT_TRUE(ui.click("button#saveRanges"));
  EXPECT_EQ(dhcpFile("ip_range"), "192.168.1.7-192.168.1.7\n");
}

TEST_F(networkPagesTest, rangesThePageDoesNotShowAreDroppedOnlyWhenTheUserAgrees) {
  const std::string file = "192.168.1.100-192.168.1.150\n172.16.0.1-172.16.0.9\ngarbage\n";
  install.writeFile(dhcp() + "ip_range", file);
  show(8);
  ASSERT_EQ(ui.find_all("select#iterfacesList").size(), 2u);
  // The answer is set before the click because the question comes up during the save. No has to
  // leave the file exactly as it was.
  boxes.answer(vxwin::IDNO);
  ASSERT_TRUE(ui.click("button#saveRanges"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(lastBox().find(u"172.16.0.1-172.16.0.9\ngarbage\n"), std::u16string::npos);
  EXPECT_EQ(dhcpFile("ip_range"), file);
  boxes.answer(vxwin::IDYES);
  // The same page is saved again without being rebuilt; after Yes the file holds the shown range
  // alone.
  ASSERT_TRUE(ui.click("button#saveRanges"));
  EXPECT_EQ(dhcpFile("ip_range"), "192.168.1.100-192.168.1.150\n");

  // The file is replaced whole: a failed write leaves the previous one.
  ui.find("input#lastip_editValue").set_value(u"192.168.1.160");
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(dhcp() + "ip_range"));
  ASSERT_TRUE(ui.click("button#saveRanges"));
  EXPECT_EQ(dhcpFile("ip_range"), "192.168.1.100-192.168.1.150\n");
}

// ================================================================ DHCP ignore list

TEST_F(networkPagesTest, theIgnoreListMovesTerminalsBetweenItsListsAndSavesThem) {
  addTerminal("00:1A:2B:00:00:01", "one");
  addTerminal("00:1A:2B:00:00:02", "two");
  // The second address belongs to no terminal of the console. It appears in neither list on the
  // page, yet the save has to keep it.
  install.writeFile(dhcp() + "ignore_macs", "00:1A:2B:00:00:01\n02:00:00:00:00:99\n");
  // With 0 the listed terminals are the ignored ones; 1 turns the meaning round, so that the
  // listed ones are those answered.
  install.writeFile(dhcp() + "ignore_flag", "0");
  show(9);
  EXPECT_EQ(ui.text("div.utility_header"), u"Список терминалов, игнорируемых службой ZAZODI");
  EXPECT_TRUE(ui.has_state("button#ignoreListFlag", STATE_CHECKED));
  EXPECT_EQ(ui.text("div#listText"), u"Список игнорируемых терминалов:");
  ASSERT_EQ(ui.find_all("widget#ignoredList option").size(), 1u);
  EXPECT_EQ(ui.attribute("widget#ignoredList option", "mac"), u"00:1A:2B:00:00:01");
  ASSERT_EQ(ui.find_all("widget#notIgnoredList option").size(), 1u);

  // Nothing chosen: the box; then ">>" with the second terminal chosen.
  ASSERT_TRUE(ui.click("button#addFromList"));
  EXPECT_EQ(lastBox(), u"Не выбран MAC в списке");
  // Makes the terminal the current option, which is what the button moves. Without a current
  // option the click before this one ended in the box.
  ui.find("widget#notIgnoredList option").set_state(STATE_CURRENT, 0, true);
  ASSERT_TRUE(ui.click("button#addFromList"));
  EXPECT_EQ(ui.find_all("widget#ignoredList option").size(), 2u);
  EXPECT_TRUE(ui.find("widget#ignoredList option[mac='00:1A:2B:00:00:02']").get_state(STATE_CURRENT));
  EXPECT_FALSE(ui.exists("widget#notIgnoredList option"));

  ASSERT_TRUE(ui.click("button#ignoreExceptFlag"));
  EXPECT_EQ(ui.text("div#listText"), u"ZAZODI отвечает терминалам:");
  // Choosing the other meaning changes the page but not the file; the flag is written by the save,
  // together with the list.
  EXPECT_EQ(dhcpFile("ignore_flag"), "0");
  ASSERT_TRUE(ui.click("button#saveIgnoreList"));
  // The moved terminal goes to the end, and the address without a terminal keeps its place between
  // the other two.
  EXPECT_EQ(dhcpFile("ignore_macs"), "00:1A:2B:00:00:01\n02:00:00:00:00:99\n00:1A:2B:00:00:02\n");
  EXPECT_EQ(dhcpFile("ignore_flag"), "1");

  // A failed save says so.
  const std::size_t shown = boxes.shown().size();
  // No error number is given here, and the text of the box shows that the default counts as an
  // input/output error.
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(dhcp() + "ignore_macs"));
  ASSERT_TRUE(ui.click("button#saveIgnoreList"));
  ASSERT_EQ(boxes.shown().size(), shown + 1);
  EXPECT_EQ(lastBox(), u"Невозможно сохранить файл " + vxfs::fromUtf8(dhcp() + "ignore_macs") +
                           u": ошибка ввода-вывода.\nСписок игнорируемых терминалов не сохранен.");
}

TEST_F(networkPagesTest, aTwiceListedMacIsRemovedWholeAndAnUnreadFileIsNotCutWithoutAsking) {
  addTerminal("00:1A:2B:00:00:01", "one");
  addTerminal("00:1A:2B:00:00:02", "two");
  // Two things in one file: an address listed twice, and a bad line with a valid address after it
  // that reading does not reach.
  const std::string file = "00:1A:2B:00:00:01\n00:1A:2B:00:00:01\nnot a mac\n00:1A:2B:00:00:02\n";
  install.writeFile(dhcp() + "ignore_macs", file);
  show(9);
  // The reader stopped at the bad line: the second terminal is not seen as ignored.
  ASSERT_EQ(ui.find_all("widget#ignoredList option").size(), 1u);
  ui.find("widget#ignoredList option").set_state(STATE_CURRENT, 0, true);
  ASSERT_TRUE(ui.click("button#removeFromList"));
  EXPECT_FALSE(ui.exists("widget#ignoredList option"));
  EXPECT_TRUE(ui.find("widget#notIgnoredList option[mac='00:1A:2B:00:00:01']").get_state(STATE_CURRENT));
  // Asks the list itself and not the page, because a second copy left behind would keep the
  // terminal ignored although the page shows it as moved.
  EXPECT_FALSE(consoleIgnoreList().contains(nettest::macOf("00:1A:2B:00:00:01")));

  boxes.answer(vxwin::IDNO);
  ASSERT_TRUE(ui.click("button#saveIgnoreList"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The question quotes everything from the bad line on, including the valid address after it,
  // since a save would drop all of that.
  EXPECT_NE(lastBox().find(u"\nnot a mac\n00:1A:2B:00:00:02\n"), std::u16string::npos);
  EXPECT_EQ(dhcpFile("ignore_macs"), file);
  boxes.answer(vxwin::IDYES);
  ASSERT_TRUE(ui.click("button#saveIgnoreList"));
  // Both copies were removed on the page and the unread rest was given up with Yes, so nothing is
  // left to write and the file is empty.
  EXPECT_EQ(dhcpFile("ignore_macs"), "");
}

// ================================================================ search for other DHCP servers

TEST_F(networkPagesTest, theSearchShowsTheServersThatAnswered) {
  sockets.interfaces = {{1, "lan"}, {2, "lab"}};
  // The search listens for this long, so a short time keeps the test quick. The setting is not
  // part of the fixture, so the test puts it back to 5000 at its end.
  dhcpProbe_setListenTime(100);
  show(10);
  EXPECT_EQ(ui.text("div.utility_header"), u"Поиск DHCP-серверов в сети");
  bool answer = true;
  sockets.onSend = [&](const vxtest::SocketDouble::Datagram& d) {
    if (!answer || d.device != "lan") return;
    sockets.deliver(0xFFFFFFFF, 68, vxtest::dhcpServerReply(), ipv4(192, 168, 1, 1), 67, "lan");
  };
  ASSERT_TRUE(ui.click("button#startSearch"));
  EXPECT_EQ(ui.text("p#result"), u"Найдены DHCP-сервера: ");
  EXPECT_EQ(ui.find("plaintext#text_result").get_value().substr(0, 11), u"192.168.1.1");
  // Nothing the next time: the message, above the list of the last search.
  answer = false;
  ASSERT_TRUE(ui.click("button#startSearch"));
  EXPECT_EQ(ui.text("p#result"), u"В сети не обнаружены DHCP-сервера.");
  EXPECT_EQ(ui.find("plaintext#text_result").get_value().substr(0, 11), u"192.168.1.1");
  dhcpProbe_setListenTime(5000);
}

// ================================================================ boot type

TEST_F(networkPagesTest, theBootTypeIsSavedToTheRegistryFirstAndRestoredFromMemory) {
  // The fallback 77 is neither of the two values the page stores, so a value that was not written
  // cannot pass for 0 or 1.
  auto httpboot = [] { return getInstallDword("httpboot", 77); };
  // Set in memory before the page is built, which is where its radios take their state from. The
  // two places count differently: TFTP is 1 in memory and 0 in the registry, HTTP is 2 and 1.
  bootType = 2;
  show(16);
  EXPECT_EQ(ui.text("div.utility_header"), u"Загрузка по TFTP/HTTP");
  EXPECT_TRUE(ui.has_state("button#HTTPboot", STATE_CHECKED));
  ASSERT_TRUE(ui.click("button#TFTPboot"));
  ASSERT_TRUE(ui.click("button#saveBootType"));
  EXPECT_EQ(httpboot(), 0u);
  EXPECT_EQ(bootType, 1u);

  ASSERT_TRUE(ui.click("button#HTTPboot"));
  // The save before this left the type at 1, so restoring drops the HTTP choice that was clicked
  // but not saved.
  ASSERT_TRUE(ui.click("button#restoreBootType"));
  EXPECT_TRUE(ui.has_state("button#TFTPboot", STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("button#HTTPboot", STATE_CHECKED));

  // A write that fails changes nothing and says so.
  ASSERT_TRUE(ui.click("button#HTTPboot"));
  // The registry is kept in a file, so failing that file's rename fails the write. The type in
  // memory must stay at 1 then, or it would differ from what is stored.
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(reg::hivePath(reg::hklm)));
  ASSERT_TRUE(ui.click("button#saveBootType"));
  EXPECT_EQ(lastBox(), u"Невозможно сохранить файл " + vxfs::fromUtf8(reg::hivePath(reg::hklm)) +
                           u": ошибка ввода-вывода.\nТип загрузки не сохранен.");
  EXPECT_EQ(bootType, 1u);
  EXPECT_EQ(httpboot(), 0u);
  // The HTTP choice is still on the page after the failed save, so a second click on the button is
  // enough to store it in both places.
  ASSERT_TRUE(ui.click("button#saveBootType"));
  EXPECT_EQ(httpboot(), 1u);
  EXPECT_EQ(bootType, 2u);

  // The right is taken away before the page is built, because the lock is put on during the build.
  services.administrator = false;
  show(16);
  EXPECT_TRUE(ui.has_attribute("div.utility_contents", "disabled"));
}

}  // namespace
