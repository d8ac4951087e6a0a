// Every save path of the console against a full disk, a file that cannot be written and a folder that cannot be
// written: the box names the file and the real cause, the old file stays, the edit stays on screen and marked
// unsaved, and the next save after the fault is cleared writes the edit.
#include "common/CLSI.h"
#include "common/DHCPIgnoreMACs.h"
#include "common/bindIPsList.h"
#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/groups.h"
#include "common/listViewSettings.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "common/terminalDHCP.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/writeFailure.h"
#include "tests/support/dialogFixture.h"
#include "tests/support/networkDoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/socketDouble.h"
#include "tests/vxc/editor/editorFixture.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "tests/vxc/utilities/scriptedServices.h"
#include "vxc/editor/DHCP_optionsDialog.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/model/loadEverything.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/remote/vxrc_password.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilities_network.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxp::ipv4;

vxp::IpAdapter adapter(const char16_t* name, std::uint32_t index, std::uint32_t address) {
  vxp::IpAdapter a;
  a.description = name;
  a.ifIndex = index;
  a.mtu = 1500;
  const std::uint8_t hw[6] = {0x02, 0, 0, 0, 1, std::uint8_t(index)};
  std::memcpy(a.hwAddress, hw, 6);
  a.hwLength = 6;
  a.unicast = {address};
  a.gateways = {ipv4(192, 168, 1, 1)};
  return a;
}

// The texts of the boxes that told of an error (a question the save asks first is no such box).
template <class Boxes>
std::vector<std::u16string> errorBoxesIn(const Boxes& boxes) {
  std::vector<std::u16string> out;
  for (const auto& b : boxes.shown())
    if (b.box.caption == u"Ошибка") out.push_back(b.box.text);
  return out;
}

// What a file of the installation holds, or "<missing>".
template <class Install>
std::string fileOrMissing(const Install& install, const std::string& file) {
  return install.exists(file) ? install.readFile(file) : "<missing>";
}

class saveFailureTest : public vxctest::editorTest {
 public:
  // The table's steps reach the fixture through a reference to it, from the test's own class.
  using editorTest::boxes;
  using editorTest::fileText;
  using editorTest::install;
  using editorTest::path;
  using editorTest::saveLit;
  using editorTest::setView;
  using editorTest::showPage;
  using editorTest::t;
  using editorTest::ui;
  using editorTest::view;
  using editorTest::writeFile;

  // What the remote-control password window showed right after its OK, and what it handed back.
  struct passwordWindowSeen {
    bool open = false;
    bool checked = false;
    std::u16string typed;
    bool given = false;
  } passwordWindow;
  bool listShowsIP = true;  // the list view's choice the user made last

 protected:
  vxctest::scriptedServices services;
  vxp::TableIpHelper table;
  vxtest::SocketDouble sockets;
  bool handlerAttached = false;

  void SetUp() override {
    editorTest::SetUp();
    vxsvc::install(&services);
    manageServices::timing().uiWait = [](int) {};
    manageServices::timing().watchWait = [](int) {};
    table.adapterRows = {adapter(u"lan", 1, ipv4(192, 168, 1, 10))};
    table.addressRows = {{ipv4(192, 168, 1, 10), ipv4(255, 255, 255, 0), 1}};
    for (const char* name : {"Varnex TFTP", "Varnex DHCP", "Varnex HTTP", "Varnex HTTPS"})
      services.states[name] = vxsvc::stateRunning;
    vxtest::useNetworkTable(&table);
  }
  void TearDown() override {
    // A start watch a click began ends before what it may touch goes.
    EXPECT_TRUE(manageServices::waitForWatches(10000));
    vxfs::clearFaults();
    currentTerminal = nullptr;
    // The groups' pseudo-terminals that loading made belong to nobody else.
    std::vector<::terminal*> made;
    terminalTable& all = uiTerminals::all();
    for (std::int32_t i = 0; i < all.count(); ++i)
      if (all.entry(i) != t) made.push_back(all.entry(i));
    for (::terminal* m : made) {
      uiTerminals::remove(m);
      delete m;
    }
    groups::table().clear();
    bootType = 1;
    vxtest::resetNetworkDoubles();
    consoleIgnoreList().macs.deleteAll();
    consoleIgnoreList().flag = 0;
    vxrcStore() = vxrcStoreState{};
    uiListSettings = ui_list_settings{};
    editorTest::TearDown();
  }

 public:
  void attachMainHandler() {
    if (!handlerAttached) HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
    handlerAttached = true;
  }
  void showUtility(utilityNumber number) {
    // The utility pages' buttons answer through the main window's handler; the editor's steps call their
    // saves themselves, so a selection the page build makes never meets the save question there.
    attachMainHandler();
    currentTerminal = nullptr;
    console().consoleMode = toolsMode;
    console().currentUtility = number;
    buildMainPage();
    ui.pump();
  }
  std::string dhcp(const char* name) const { return install.folder(fileio::dhcp) + name; }
  std::string hive(reg::Key root) const { return reg::hivePath(root); }
  std::string read(const std::string& file) const { return fileOrMissing(install, file); }
  std::u16string value(const char* selector) const { return ui.find(selector).get_value(); }
  std::vector<std::u16string> errorBoxes() const { return errorBoxesIn(boxes); }
  std::uint32_t dword(reg::Key root, const char* key, const char* name) const {
    reg::Key k = reg::invalidKey;
    if (reg::openKey(root, std::string_view(key), reg::query, &k) != reg::ok) return 99;
    std::uint32_t v = 99, size = sizeof v, type = 0;
    reg::queryValue(k, std::string_view(name), &type, &v, &size);
    reg::closeKey(k);
    return v;
  }
  // Opens the remote-control password window, types the password, sets the store check and presses OK.
  void passwordWindowOk(const char16_t* password, bool store) {
    passwordWindow = {};
    // The window opens over a real main window; the page of this fixture has none.
    HWND owner = vxtest::ownClassWindow(u"SaveFailureTestMain", {0, 0, 1200, 900});
    ASSERT_NE(owner, nullptr);
    const HWND page = vxapp::mainWindow();
    vxapp::setMainWindow(owner);
    vxwin::postTask(owner, [this, password, store] {
      HWND w = vxwin::findWindow(u"VXRCPasswordName");
      if (!w) {
        ADD_FAILURE() << "the password window is not open";
        return;
      }
      htmlayout::test::Driver d(w);
      d.type("input#VXRCPassword", password);
      d.check("button#check_tostore", store);
      d.click("button#password_ok");
      passwordWindow.open = vxwin::isWindow(w);
      if (!passwordWindow.open) return;
      passwordWindow.checked = d.has_state("button#check_tostore", STATE_CHECKED);
      passwordWindow.typed = d.find("input#VXRCPassword").get_value();
      d.click("button#password_cancel");
    });
    char hash[33];
    passwordWindow.given = VXRCPasswordDialog(hash);
    vxapp::setMainWindow(page);
    vxwin::destroyWindow(owner);
  }
};

enum class fault { diskFull, fileNotWritable, folderNotWritable };

struct savePath {
  const char* name;
  std::function<std::string(saveFailureTest&)> file;  // the file the save writes (native)
  std::function<void(saveFailureTest&)> edit;         // shows the page and makes the user's edit
  std::function<void(saveFailureTest&)> save;
  std::function<bool(saveFailureTest&)> editShown;  // the edit is on screen
  std::function<bool(saveFailureTest&)> marked;     // marked unsaved (null: the page has no mark)
  std::function<bool(saveFailureTest&)> written;    // the file holds the edit
  // Where the fault strikes when not at the file itself, and the file the box then names.
  std::function<std::string(saveFailureTest&)> faultAt = nullptr;
  // The console runs with the edit (null: nothing but the file takes it): only once it is stored.
  std::function<bool(saveFailureTest&)> inForce = nullptr;
};

// The files layer's hook stands in for each fault: the write that finds no space, the open that is refused,
// and the rename into a folder that is refused.
void inject(fault f, const std::string& path, bool folderMade) {
  const std::u16string p = vxfs::consolePath(path);
  if (folderMade) {
    vxfs::failNextFolder(p, f == fault::diskFull ? ENOSPC : EACCES);
    return;
  }
  switch (f) {
    case fault::diskFull: vxfs::failNext(vxfs::Op::write, p, ENOSPC); break;
    case fault::fileNotWritable: vxfs::failNextWriteOpen(p, EACCES); break;
    case fault::folderNotWritable: vxfs::failNext(vxfs::Op::rename, p, EACCES); break;
  }
}

// The faults each save meets, and the reason its box gives.
struct faultCase {
  fault kind;
  const char* name;
  const char16_t* reason;
};
constexpr faultCase kFaults[] = {{fault::diskFull, "disk full", u"на диске нет места"},
                                 {fault::fileNotWritable, "file not writable", u"нет прав на запись"},
                                 {fault::folderNotWritable, "folder not writable", u"нет прав на запись"}};

// One error box told, naming the file and the reason.
bool toldOnce(const std::vector<std::u16string>& told, const std::string& file, const char16_t* reason) {
  EXPECT_EQ(told.size(), 1u);
  if (told.size() != 1) return false;
  EXPECT_NE(told[0].find(vxfs::fromUtf8(file) + u": " + reason + u"."), std::u16string::npos) << vxfs::toUtf8(told[0]);
  return true;
}

TEST_F(saveFailureTest, everySaveTellsWhyItFailedKeepsTheEditAndWritesItOnceTheFaultIsGone) {
  using T = saveFailureTest;
  auto configFile = [](T& f) { return vxfs::nativePath(f.path("config.vxc")); };
  auto textTab = [](T& f) {
    f.writeFile(f.path("config.vxc"), u"one=1\r\n");
    f.showPage();
    onConfigTabChanged(f.ui.find("div[panel=panel-text]"));
    f.setView(u"one=1\r\nkbd_layout=de\r\n");
    setTextConfigModified(true);
  };
  const std::vector<savePath> paths = {
      {"configuration tabs", configFile,
       [](T& f) {
         f.writeFile(f.path("config.vxc"), u"one=1\r\n");
         f.showPage();
         f.t->getConfig().options.set("two", u"2", nullptr);
         setConfigModified(true);
       },
       [](T&) { saveTerminalConfig(); }, [](T& f) { return f.t->getConfig().options.get("two", nullptr) != nullptr; },
       [](T& f) { return console().configModified && f.saveLit("save_config"); },
       [](T& f) { return f.fileText(f.path("config.vxc")).find("two=2") != std::string::npos; }},
      {"text tab", configFile, textTab, [](T&) { saveTextConfig(); },
       [](T& f) { return f.view().find(u"kbd_layout=de") != std::u16string::npos; },
       [](T& f) { return console().textConfigModified && f.saveLit("save_textconfig"); },
       [](T& f) { return f.fileText(f.path("config.vxc")).find("kbd_layout=de") != std::string::npos; }},
      {"text tab's check copy", configFile, textTab, [](T&) { saveTextConfig(); },
       [](T& f) { return f.view().find(u"kbd_layout=de") != std::u16string::npos; },
       [](T& f) { return console().textConfigModified && f.saveLit("save_textconfig"); },
       [](T& f) { return f.fileText(f.path("config.vxc")).find("kbd_layout=de") != std::string::npos; },
       [](T& f) { return f.install.folder(10) + "tmp/varnex-" + std::to_string(::geteuid()) + "/varnex_tmp"; }},
      {"DHCP pane", [](T& f) { return vxfs::nativePath(f.path("comment")); },
       [](T& f) {
         f.showPage();
         f.ui.set_value("input#terminal_comment", u"Новый");
         setTerminalsDhcpModified(true);
       },
       [](T&) { saveTerminalDhcpPane(); }, [](T& f) { return f.value("input#terminal_comment") == u"Новый"; },
       [](T&) { return console().dhcpPaneModified; },
       [](T& f) {
         return f.t->getComment() == std::u16string(u"Новый") && f.read(vxfs::nativePath(f.path("comment"))).size() > 2;
       }},
      {"groups", [](T& f) { return f.install.folder(fileio::everyone) + "default.vxc"; },
       [](T& f) {
         groupRecord r;
         r.number = 1;
         r.network = ipv4(10, 0, 0, 0);
         r.prefix = 24;
         r.name = u"Склад";
         groups::table() = {r};
         ASSERT_TRUE(groups::save());
         loadGroups();
         f.showUtility(groupsUtility);
         f.ui.set_value("input#name_editValue1", u"Офис");
       },
       [](T& f) { f.ui.click("button#saveGroupsList"); },
       [](T& f) { return f.value("input#name_editValue1") == u"Офис"; }, [](T&) { return console().groupsChanged; },
       [](T&) {
         groups::load();
         return groups::nameOf(1) == u"Офис";
       }},
      {"DHCP ranges", [](T& f) { return f.dhcp("ip_range"); },
       [](T& f) {
         f.install.writeFile(f.dhcp("ip_range"), "192.168.1.100-192.168.1.150\n");
         f.showUtility(dhcpRangesUtility);
         f.ui.find("input#lastip_editValue").set_value(u"192.168.1.120");
       },
       [](T& f) { f.ui.click("button#saveRanges"); },
       [](T& f) { return f.value("input#lastip_editValue") == u"192.168.1.120"; }, nullptr,
       [](T& f) { return f.read(f.dhcp("ip_range")) == "192.168.1.100-192.168.1.120\n"; }},
      {"ignore list", [](T& f) { return f.dhcp("ignore_macs"); },
       [](T& f) {
         f.install.writeFile(f.dhcp("ignore_macs"), "");
         f.showUtility(ignoreListUtility);
         f.ui.find("widget#notIgnoredList option").set_state(STATE_CURRENT, 0, true);
         f.ui.click("button#addFromList");
       },
       [](T& f) { f.ui.click("button#saveIgnoreList"); },
       [](T& f) { return f.ui.exists("widget#ignoredList option[mac='00:1A:2B:00:00:01']"); }, nullptr,
       [](T& f) { return f.read(f.dhcp("ignore_macs")) == "00:1A:2B:00:00:01\n"; }},
      {"interfaces", [](T& f) { return f.dhcp("router_192.168.1.10"); },
       [](T& f) {
         f.install.writeFile(f.dhcp("router_192.168.1.10"), "192.168.1.200");
         routers::reset();
         f.showUtility(interfacesUtility);
         f.ui.find("button[name=interfaceIP]").set_state(STATE_CHECKED, 0, true);
         element field = f.ui.find("input[name=routerIP]");
         field.set_state(0, STATE_DISABLED, true);
         field.set_value(u"192.168.1.254");
       },
       [](T& f) { f.ui.click("button#saveInterfaces"); },
       [](T& f) { return f.value("input[name=routerIP]") == u"192.168.1.254"; }, nullptr,
       [](T& f) { return f.read(f.dhcp("router_192.168.1.10")) == "192.168.1.254"; }},
      {"boot type", [](T& f) { return f.hive(reg::hklm); },
       [](T& f) {
         f.showUtility(httpBootUtility);
         f.ui.click("button#HTTPboot");
       },
       [](T& f) { f.ui.click("button#saveBootType"); },
       [](T& f) { return f.ui.has_state("button#HTTPboot", STATE_CHECKED); }, nullptr,
       [](T& f) { return f.dword(reg::hklm, "Software\\Varnex", "httpboot") == 1; }},
      {"HTTPS password", [](T& f) { return f.install.folder(fileio::keys) + "HTTPS_key.vxc"; },
       [](T& f) {
         f.showUtility(httpsServiceUtility);
         f.ui.find("input#input_https_password").set_value(u"secret");
       },
       [](T& f) {
         f.boxes.answer(vxwin::IDYES);
         f.ui.click("button#save_httpspass");
       },
       [](T& f) { return f.value("input#input_https_password") == u"secret"; }, nullptr,
       [](T& f) { return f.read(f.install.folder(fileio::keys) + "HTTPS_key.vxc").size() > 1; }},
      {"password store", [](T& f) { return f.hive(reg::hkcu); },
       [](T& f) {
         vxrcStore().VXRC_saveType = 1;
         ASSERT_TRUE(saveVxrcSaveSettings());
         f.showUtility(passwordStoreUtility);
         f.ui.click("button#VXRC_save");
       },
       [](T& f) { f.ui.click("button#saveVXRCSettings"); },
       [](T& f) { return f.ui.has_state("button#VXRC_save", STATE_CHECKED); }, nullptr,
       [](T& f) { return f.dword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_saveType") == 0; }, nullptr,
       [](T&) { return vxrcStore().VXRC_saveType == 0; }},
      {"terminal list's view", [](T& f) { return f.hive(reg::hkcu); },
       [](T& f) {
         console().consoleMode = terminalsMode;
         f.showPage();
         f.attachMainHandler();
         ASSERT_TRUE(f.ui.click("button#menu_terminals"));
         ASSERT_TRUE(f.ui.click("button#showIP"));
         f.listShowsIP = uiListSettings.showIP;
       },
       [](T& f) {
         // The menu's closing stores the view; it opens again for the next save.
         f.ui.escape();
         f.ui.pump();
         f.ui.click("button#menu_terminals");
       },
       [](T& f) {
         return uiListSettings.showIP == f.listShowsIP &&
                f.ui.count("select#sort_terminals option#sort_ip") == (f.listShowsIP ? 1u : 0u);
       },
       [](T&) { return uiListSettings.changed; },
       [](T& f) {
         ui_list_settings stored;
         stored.load();
         return stored.showIP == f.listShowsIP;
       }},
      {"remote-control password window's store check", [](T& f) { return f.hive(reg::hkcu); },
       [](T&) {
         vxrcStore().VXRC_savePasswords = 0;
         ASSERT_TRUE(saveVxrcSaveSettings());
       },
       [](T& f) { f.passwordWindowOk(u"secret", true); },
       [](T& f) {
         return f.passwordWindow.open && f.passwordWindow.checked && f.passwordWindow.typed == u"secret" &&
                !f.passwordWindow.given;
       },
       nullptr,
       [](T& f) {
         return f.passwordWindow.given && f.dword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_savePasswords") == 1;
       },
       nullptr, [](T&) { return vxrcStore().VXRC_savePasswords == 1; }},
  };
  for (const savePath& p : paths) {
    for (const faultCase& f : kFaults) {
      SCOPED_TRACE(std::string(p.name) + ", " + f.name);
      p.edit(*this);
      const std::string file = p.file(*this);
      const std::string before = read(file);
      boxes.clear();
      inject(f.kind, p.faultAt ? p.faultAt(*this) : file, p.faultAt != nullptr);
      p.save(*this);
      vxfs::clearFaults();
      ASSERT_TRUE(toldOnce(errorBoxes(), file, f.reason));
      EXPECT_EQ(read(file), before);
      EXPECT_TRUE(p.editShown(*this));
      if (p.marked) {
        EXPECT_TRUE(p.marked(*this));
      }
      if (p.inForce) {
        EXPECT_FALSE(p.inForce(*this));
      }

      boxes.clear();
      p.save(*this);
      EXPECT_TRUE(errorBoxes().empty()) << vxfs::toUtf8(errorBoxes().empty() ? u"" : errorBoxes()[0]);
      EXPECT_TRUE(p.written(*this));
      if (p.marked) {
        EXPECT_FALSE(p.marked(*this));
      }
      if (p.inForce) {
        EXPECT_TRUE(p.inForce(*this));
      }
    }
  }
}

// Template and connection files are edited in the option editor window and written when it applies: a failed
// write keeps the edit in the registered file, and applying again once the fault is gone writes it.
class fileSaveFailureTest : public vxctest::optionDialogFixture {
 protected:
  specPlugin* savedDefault = nullptr;

  void SetUp() override {
    optionDialogFixture::SetUp();
    savedDefault = defaultSpecPlugin;
    defaultSpecPlugin = findSpecPlugin("6.2.79");
  }
  void TearDown() override {
    defaultSpecPlugin = savedDefault;
    vxfs::clearFaults();
    optionDialogFixture::TearDown();
  }
  // The option editor sets the option (an input), applies and closes.
  void editorSets(const char* option, const std::u16string& value) {
    inDialog(u"RARodoveOptions", [option, value](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr);
      bool found = false;
      for (const auto& row : ui.find_all("table#terminal_options tr"))
        if (row.utf8_text() == option) found = ui.click(row.child(0));
      ASSERT_TRUE(found);
      ASSERT_TRUE(ui.set_value("input#editValue", value.c_str()));
      ui.click("button#options_apply");
      ui.click("button#options_cancel");
    });
  }
  // The option editor applies what the file already holds in memory, and closes.
  void editorApplies() {
    inDialog(u"RARodoveOptions", [](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr);
      ui.click("button#options_apply");
      ui.click("button#options_cancel");
    });
  }
  static element itemOf(const char16_t* file) {
    element item = element::create("li");
    item.set_attribute("file", file);
    return item;
  }
  std::string read(const std::string& file) const { return fileOrMissing(install, file); }
  std::vector<std::u16string> errorBoxes() const { return errorBoxesIn(boxes); }
};

TEST_F(fileSaveFailureTest, aFailedWriteOfATemplateOrConnectionTellsWhyKeepsTheEditAndWritesItNextTime) {
  struct fileRow {
    const char* name;
    int folder;
    const char* file;
    const char* option;
    std::function<void()> prepare;  // the file exists and is registered
    std::function<void()> save;     // opens the editor on the file
    std::function<const optionList*()> inMemory;
  };
  auto office = [] {
    auto* t = new GUITemplatesFile("office");
    t->set("language", u"ru", nullptr);
    ASSERT_TRUE(t->save());
    ASSERT_TRUE(registerTemplate(t));
  };
  auto desk = [] {
    auto* c = new GUIConnectionsFile("desk");
    c->set("server", u"ts1.example.test", nullptr);
    ASSERT_TRUE(c->save());
    ASSERT_TRUE(registerConnection(c));
  };
  const std::vector<fileRow> rows = {
      {"template", fileio::templates, "office", "timezone", office, [] { showTemplateFile(itemOf(u"office"), false); },
       []() -> const optionList* { return findTemplate("office"); }},
      {"general template", fileio::everyone, "all", "timezone", [] {}, [] { showTemplateFile(itemOf(u"all"), false); },
       []() -> const optionList* { return &allTemplate; }},
      {"connection", fileio::connections, "desk", "server", desk, [] { editConnectionFile(itemOf(u"desk")); },
       []() -> const optionList* { return findConnection("desk"); }},
  };
  // A value of each option per fault, so that every write is of something new.
  const struct {
    faultCase fault;
    const char16_t* timezone;
    const char16_t* server;
  } faults[] = {{kFaults[0], u"Asia/Tokyo", u"ts2.example.test"},
                {kFaults[1], u"Asia/Seoul", u"ts3.example.test"},
                {kFaults[2], u"Europe/Oslo", u"ts4.example.test"}};
  for (const fileRow& r : rows) {
    r.prepare();
    const std::string file = vxfs::nativePath(fileio::folder(r.folder) + vxfs::fromUtf8(r.file) + u".vxc");
    for (const auto& v : faults) {
      const faultCase& f = v.fault;
      SCOPED_TRACE(std::string(r.name) + ", " + f.name);
      const std::u16string value = std::string_view(r.option) == "server" ? v.server : v.timezone;
      const std::string before = read(file);
      boxes.clear();
      inject(f.kind, file, false);
      editorSets(r.option, value);
      r.save();
      vxfs::clearFaults();
      ASSERT_TRUE(toldOnce(errorBoxes(), file, f.reason));
      EXPECT_EQ(read(file), before);
      ASSERT_NE(r.inMemory(), nullptr);
      const char16_t* kept = r.inMemory()->get(r.option, nullptr);
      EXPECT_TRUE(kept && kept == value);

      // Applying the kept edit again writes it.
      boxes.clear();
      editorApplies();
      r.save();
      EXPECT_TRUE(errorBoxes().empty()) << vxfs::toUtf8(errorBoxes().empty() ? u"" : errorBoxes()[0]);
      const std::string after = read(file);
      std::u16string text;
      for (std::size_t i = 2; i + 1 < after.size(); i += 2)
        text += char16_t(static_cast<unsigned char>(after[i]) | static_cast<unsigned char>(after[i + 1]) << 8);
      EXPECT_NE(text.find(vxfs::fromUtf8(r.option) + u"=" + value), std::u16string::npos) << vxfs::toUtf8(text);
    }
  }
}

// The DHCP option editor writes a terminal's options or the defaults when saved; a failed write leaves the window
// open with the edit and its marks, and the next save writes it.
class dhcpEditorSaveFailureTest : public vxctest::dialogFixture {
 protected:
  void SetUp() override {
    dialogFixture::SetUp();
    currentTerminal = addTerminal("00:1A:2B:00:00:01", "", ipv4(192, 0, 2, 10));
  }
  void TearDown() override {
    vxfs::clearFaults();
    currentTerminal = nullptr;
    dialogFixture::TearDown();
  }
  std::string read(const std::string& file) const { return fileOrMissing(install, file); }
  std::vector<std::u16string> errorBoxes() const { return errorBoxesIn(boxes); }
};

TEST_F(dhcpEditorSaveFailureTest, aFailedSaveTellsWhyKeepsTheEditOpenAndTheNextSaveWritesIt) {
  const struct {
    const char* name;
    bool terminalMode;
    std::string file;
  } rows[] = {{"terminal", true, terminal("00.1A.2B.00.00.01") + "067.str"}, {"defaults", false, dhcp() + "067.str"}};
  const struct {
    faultCase fault;
    const char16_t* value;
  } faults[] = {{kFaults[0], u"one.pxe"}, {kFaults[1], u"two.pxe"}, {kFaults[2], u"three.pxe"}};
  for (const auto& r : rows) {
    install.writeFile(r.file, "boot.pxe");
    if (r.terminalMode) currentTerminal->terminalDHCP::load();
    for (const auto& v : faults) {
      const faultCase& f = v.fault;
      SCOPED_TRACE(std::string(r.name) + ", " + f.name);
      const std::string before = read(r.file);
      boxes.clear();
      inDialog<bool>(
          u"VXCDHCPOptions",
          [&](htmlayout::test::Driver& ui) {
            ui.set_value("input#str_editValue", v.value);
            inject(f.kind, r.file, false);
            ui.enter();
            vxfs::clearFaults();
            ASSERT_TRUE(toldOnce(errorBoxes(), r.file, f.reason));
            EXPECT_EQ(read(r.file), before);
            EXPECT_TRUE(vxwin::isWindow(ui.window()));
            EXPECT_EQ(ui.find("input#str_editValue").get_value(), v.value);
            EXPECT_TRUE(dhcpOptionsDialog_isDirty());

            boxes.clear();
            ui.enter();
            EXPECT_TRUE(errorBoxes().empty());
            EXPECT_FALSE(vxwin::isWindow(ui.window()));
          },
          [&r] { return editDHCPOptions(67, r.terminalMode); });
      EXPECT_NE(read(r.file).find(vxfs::toUtf8(v.value)), std::string::npos) << read(r.file);
    }
  }
}

}  // namespace

namespace {

// The reason in words for the causes a user can act on, and the number for the rest, in readable text.
TEST(writeFailureReason, namesTheCauseOrItsNumber) {
  const struct {
    int error;
    const char16_t* reason;
  } cases[] = {{ENOSPC, u"на диске нет места"},
               {EACCES, u"нет прав на запись"},
               {EPERM, u"нет прав на запись"},
               {EROFS, u"файловая система доступна только для чтения"},
               {ELOOP, u"на месте файла символическая ссылка"},
               {EMLINK, u"ошибка 31"}};
  for (const auto& c : cases) EXPECT_EQ(writeFailureReason(c.error), c.reason) << c.error;
}

}  // namespace
