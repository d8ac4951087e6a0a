#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/specLoad.h"
#include "common/terminalDHCP.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/utf16Bytes.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/model/versionCompatibility.h"
#include "vxc/page/consoleState.h"

#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxtest::utf16le;
using term = ::terminal;

class loadEverythingTest : public vxctest::terminalFixture {
 protected:
  std::string folder(const char* name) const { return install.folder(12) + name + "/"; }

  void buildDemo(std::uint32_t terminals) {
    VX_REQUIRE_PLUGIN("6.2.79");
    VX_REQUIRE_PLUGIN("7.1.15");
    demoInstallOptions how;
    how.root = install.root();
    how.terminals = terminals;
    how.pluginFolder = vxtest::buildFolder() + "plugins/";
    std::string error;
    ASSERT_TRUE(buildDemoInstall(how, &error)) << error;
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
  }
  static term* find(const char* mac) { return uiTerminals::findByMAC(macOf(mac)); }
  static std::vector<std::string> templateNames() {
    std::vector<std::string> out;
    for (GUITemplatesFile* t : templateRegistry) out.push_back(t->getName());
    return out;
  }
  static std::vector<std::u16string> connectionNames() {
    std::vector<std::u16string> out;
    for (GUIConnectionsFile* c : connectionRegistry) out.push_back(c->displayName().text);
    return out;
  }
};

TEST_F(loadEverythingTest, StartUpFromABuiltInstallationWithOddFolders) {
  buildDemo(12);
  // Left by hand or copied from elsewhere: names in lower case or with ":", a lower-case twin of an
  // existing terminal, a name one character short and a file with a terminal's name. Names with ":" are
  // no terminal folders and are neither loaded nor renamed.
  install.writeFile(folder("00.1a.2b.99.00.01") + "ip", "10.9.0.1\n");
  install.writeFile(folder("00:1A:2B:99:00:02") + "host", "colon-host\n");
  install.writeFile(folder("00.1a.2b.00.00.00") + "ip", "10.9.9.9\n");
  install.writeFile(folder("00.1A.2B.99.00.0") + "ip", "10.9.0.5\n");
  install.writeFile(install.folder(12) + "00.1A.2B.99.00.06", "not a folder");
  // A configuration naming a template that does not exist, and a terminal without one.
  install.writeFile(folder("00.1A.2B.99.00.03") + "config.vxc", utf16le(u"template Gone\r\n", true));
  install.writeFile(folder("00.1A.2B.99.00.04") + "ip", "10.9.0.4\n");
  // A boot-media folder without its file stays so; a group folder gets one.
  install.makeFolder(folder("BB.BB.BB.BB.BB.BB"));
  install.makeFolder(folder("FF.FF.FF.FF.FF.02"));

  loadEverything();

  EXPECT_EQ(installedVersions.count(), 2);
  EXPECT_EQ(specLibraries.count(), 2u);
  ASSERT_NE(defaultSpecPlugin, nullptr);
  EXPECT_STREQ(defaultSpecPlugin->version, "6.2.79");
  EXPECT_EQ(bootType, 1u);
  EXPECT_EQ(groups::table().size(), 3u);
  EXPECT_EQ(templateNames(), (std::vector<std::string>{"classroom", "kiosk", "office", "video_fhd"}));
  EXPECT_EQ(connectionNames(),
            (std::vector<std::u16string>{u"ssh_admin", u"Портал", u"Рабочий стол", u"Резервный сервер"}));
  EXPECT_EQ(allTemplate.count(), 3u);
  EXPECT_EQ(currentTerminal, nullptr);

  // 12 terminals, three odd ones, three boot media, three groups.
  EXPECT_EQ(uiTerminals::all().count(), 21);
  EXPECT_EQ(find("00:1A:2B:99:00:02"), nullptr);
  for (const char* mac :
       {"00:1A:2B:99:00:01", "00:1A:2B:99:00:03", "00:1A:2B:99:00:04", "CD:CD:CD:CD:CD:CD", "BB:BB:BB:BB:BB:BB",
        "5D:5D:5D:5D:5D:5D", "FF:FF:FF:FF:FF:01", "FF:FF:FF:FF:FF:02", "FF:FF:FF:FF:FF:03"})
    EXPECT_NE(find(mac), nullptr) << mac;

  // Odd names now go by their canonical name, and what they held is loaded.
  EXPECT_TRUE(install.exists(folder("00.1A.2B.99.00.01") + "ip"));
  EXPECT_FALSE(install.exists(folder("00.1a.2b.99.00.01")));
  EXPECT_EQ(find("00:1A:2B:99:00:01")->ip, 0x0100090Au);
  EXPECT_EQ(install.readFile(folder("00:1A:2B:99:00:02") + "host"), "colon-host\n");
  EXPECT_FALSE(install.exists(folder("00.1A.2B.99.00.02")));
  // The twin stays where it is, and the terminal is the canonical folder's.
  EXPECT_TRUE(install.exists(folder("00.1a.2b.00.00.00") + "ip"));
  EXPECT_EQ(find("00:1A:2B:00:00:00")->ip, 0x0200000Au);
  EXPECT_EQ(reportsAt("ui_terminals:204"), 0);

  // The configuration naming a missing template is kept as it is, not loaded; the terminal has an empty one.
  EXPECT_FALSE(install.exists(folder("00.1A.2B.99.00.03") + "config.vxc.broken"));
  EXPECT_EQ(install.readFile(folder("00.1A.2B.99.00.03") + "config.vxc"), utf16le(u"template Gone\r\n", true));
  EXPECT_TRUE(find("00:1A:2B:99:00:03")->getConfig().isEmpty());
  EXPECT_EQ(find("00:1A:2B:99:00:03")->configState(), 3);
  EXPECT_TRUE(find("00:1A:2B:99:00:04")->getConfig().isEmpty());
  EXPECT_TRUE(boxes.shown().empty());

  EXPECT_FALSE(install.exists(folder("BB.BB.BB.BB.BB.BB") + "config.vxc"));
  for (const char* name :
       {"CD.CD.CD.CD.CD.CD", "5D.5D.5D.5D.5D.5D", "FF.FF.FF.FF.FF.01", "FF.FF.FF.FF.FF.02", "FF.FF.FF.FF.FF.03"})
    EXPECT_EQ(install.readFile(folder(name) + "config.vxc"), "\xFF\xFE") << name;

  // Each terminal has its version's plug-in and a configuration resolved against the registries.
  int configured = 0;
  for (std::uint32_t i = 0; i < 12; ++i) {
    std::uint8_t bytes[6];
    demoTerminalMAC(i, bytes);
    term* t = uiTerminals::findByMAC(MAC(bytes));
    ASSERT_NE(t, nullptr) << i;
    ASSERT_NE(t->getSpec(), nullptr) << i;
    EXPECT_STREQ(t->getSpec()->version, t->version);
    EXPECT_NE(t->host[0], 0);
    if (!t->getConfig().isEmpty()) {
      ++configured;
      EXPECT_GE(t->getConfig().resolvedTemplates.count, 1u);
      EXPECT_NE(t->getConfig().screensM1.at(0)->connections.at(0)->connection, nullptr);
    }
  }
  EXPECT_GT(configured, 6);
  EXPECT_EQ(reportsAt("basic_terminal:86"), 0);

  // The visible table is sorted by MAC and leaves the hidden terminals out.
  const terminalTable& visible = uiTerminals::visible();
  for (std::int32_t i = 0; i + 1 < visible.count(); ++i)
    EXPECT_LT(basic_terminal::compare(*visible.entry(i), *visible.entry(i + 1), 1), 0);
  for (std::int32_t i = 0; i < visible.count(); ++i) EXPECT_FALSE(visible.entry(i)->isHidden());
}

// The demo's configurations fit the plug-in of their terminal's version, so that a first edit in the option
// editor is an edit; one terminal keeps an option its version refuses, to show the incompatible case.
TEST_F(loadEverythingTest, DemoConfigurationsFitTheirVersionButOne) {
  buildDemo(24);
  loadEverything();
  std::vector<std::string> refused;
  for (std::uint32_t i = 0; i < 24; ++i) {
    std::uint8_t bytes[6];
    demoTerminalMAC(i, bytes);
    term* t = uiTerminals::findByMAC(MAC(bytes));
    ASSERT_NE(t, nullptr) << i;
    ASSERT_NE(t->getSpec(), nullptr) << i;
    incompatibleOptions own(optionScopeConfig);
    std::vector<GUITemplatesFile*> templates;
    std::vector<incompatibleConnection> connections;
    if (t->getConfig().checkVersionCompatibility(t->getSpec(), &own, &templates, &connections)) continue;
    std::string why = std::to_string(i) + " " + t->version + ":";
    for (const optionList* l : {&own.unknown, &own.wrongScope, &own.refusedValue})
      for (std::uint32_t k = 0; k < l->count(); ++k) why += std::string(" ") + l->at(k)->key.c_str();
    for (GUITemplatesFile* f : templates) why += " template " + std::string(f->getName());
    for (const incompatibleConnection& c : connections)
      why += " connection " + std::to_string(c.screenIndex) + "/" + std::to_string(c.connectionIndex) +
             (c.connectionFileFits ? "" : " (file)");
    refused.push_back(why);
  }
  ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(refused);
  // The one left is a listed terminal with an option of the other version.
  EXPECT_EQ(refused[0].rfind(std::to_string(demoIncompatibleTerminal) + " ", 0), 0u) << refused[0];
  EXPECT_TRUE(refused[0].find("numlock") != std::string::npos || refused[0].find("wayland") != std::string::npos)
      << refused[0];
  std::uint8_t bytes[6];
  demoTerminalMAC(demoIncompatibleTerminal, bytes);
  EXPECT_FALSE(uiTerminals::findByMAC(MAC(bytes))->isHidden());
}

// A terminal folder's time is the terminal's last access, shown in the list: loading reads the folders and
// leaves their times alone, also for a folder whose host-name option is already its host.
TEST_F(loadEverythingTest, StartUpLeavesTheTerminalFoldersTimesAlone) {
  buildDemo(8);
  const std::int64_t dayAgo = vxfs::nowNs() - 86400ll * 1000000000ll;
  std::vector<std::string> folders;
  for (std::uint32_t i = 0; i < 8; ++i) {
    std::uint8_t bytes[6];
    demoTerminalMAC(i, bytes);
    char16_t dotted[18];
    folders.push_back(folder(vxfs::toUtf8(MAC(bytes).toDottedText(dotted)).c_str()));
    ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(folders.back()), dayAgo));
  }
  // The demo gives terminal 1 an own host-name option equal to its host.
  ASSERT_TRUE(install.exists(folders[1] + "012.str"));
  EXPECT_EQ(install.readFile(folders[1] + "012.str"), install.readFile(folders[1] + "host").substr(0, 7));

  loadEverything();

  for (std::uint32_t i = 0; i < 8; ++i) {
    std::int64_t ns = 0;
    ASSERT_TRUE(vxfs::lastWriteTime(vxfs::consolePath(folders[i]), ns));
    EXPECT_EQ(ns, dayAgo) << folders[i];
    std::uint8_t bytes[6];
    demoTerminalMAC(i, bytes);
    EXPECT_EQ(uiTerminals::findByMAC(MAC(bytes))->accessTime, std::uint64_t(dayAgo / 100 + 116444736000000000ll))
        << folders[i];
  }

  // An own host-name option that differs from the "host" file is written there, and that write is an access.
  install.writeFile(folders[1] + "012.str", "kiosk-1");
  ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(folders[1]), dayAgo));
  unloadEverything();
  loadEverything();
  EXPECT_EQ(install.readFile(folders[1] + "host"), "kiosk-1");
  std::int64_t ns = 0;
  ASSERT_TRUE(vxfs::lastWriteTime(vxfs::consolePath(folders[1]), ns));
  EXPECT_GT(ns, dayAgo);
}

TEST_F(loadEverythingTest, AFreshDataFolderGetsTheBootMediaFoldersAndHTTPBoot) {
  setInstallDword("httpboot", 1);
  loadEverything();
  EXPECT_EQ(bootType, 2u);
  EXPECT_EQ(uiTerminals::all().count(), 3);
  for (const char* name : {"CD.CD.CD.CD.CD.CD", "BB.BB.BB.BB.BB.BB", "5D.5D.5D.5D.5D.5D"})
    EXPECT_EQ(install.readFile(folder(name) + "config.vxc"), "\xFF\xFE") << name;
  // Boot media come after ordinary terminals, in the list's kind order.
  ASSERT_EQ(uiTerminals::visible().count(), 3);
  EXPECT_EQ(uiTerminals::visible().entry(0)->mac, macOf("BB:BB:BB:BB:BB:BB"));
  EXPECT_EQ(uiTerminals::visible().entry(2)->mac, macOf("5D:5D:5D:5D:5D:5D"));

  setInstallDword("httpboot", 3);
  unloadEverything();
  loadEverything();
  EXPECT_EQ(bootType, 1u);
}

TEST_F(loadEverythingTest, TemplateAndConnectionFilesByName) {
  const std::string templates = install.folder(11), connections = install.folder(7), everyone = install.folder(8);
  install.writeFile(templates + "office.vxc", utf16le(u"sound=on\r\n", true));
  install.writeFile(templates + "old.vxc.broken", utf16le(u"sound=on\r\n", true));
  install.writeFile(templates + "склад.vxc", utf16le(u"sound=on\r\n", true));
  install.writeFile(templates + "all.vxc", utf16le(u"language=en\r\n", true));  // ignored: "all" lives in everyone
  install.writeFile(everyone + "all.vxc", utf16le(u"language=ru\r\nnumlock=off\r\n", true));
  install.writeFile(templates + "bad.vxc", utf16le(u"a=1\r\nconnection X\r\n", true));
  install.writeFile(connections + "1.vxc", utf16le(u"displayName=b\r\n", true));
  install.writeFile(connections + "2.vxc", utf16le(u"displayName=A\r\n", true));
  install.writeFile(connections + "3.vxc", utf16le(u"displayName=a\r\n", true));

  loadConfigFiles(2);
  loadTemplates();
  loadConfigFiles(7);  // no such kind

  EXPECT_EQ(connectionNames(), (std::vector<std::u16string>{u"A", u"a", u"b"}));
  EXPECT_EQ(templateNames(), (std::vector<std::string>{"all", "office"}));
  EXPECT_EQ(std::u16string(templateRegistry.at(0)->find("language")->value.text), u"ru");
  EXPECT_EQ(allTemplate.count(), 2u);
  // The Cyrillic name was set aside, the bad file too; the old broken file was not touched.
  EXPECT_TRUE(install.exists(templates + "склад.vxc.broken"));
  EXPECT_FALSE(install.exists(templates + "склад.vxc"));
  EXPECT_TRUE(install.exists(templates + "bad.vxc.broken"));
  EXPECT_TRUE(install.exists(templates + "old.vxc.broken"));
  EXPECT_EQ(linesWith("WARNING! Set broken file"), 2);
}

TEST_F(loadEverythingTest, GroupsGetFoldersAndTerminalsAgainAfterASave) {
  groups::table() = {{1, 0, 32, u"Все"}, {0, 0, 32, u"ноль"}, {255, 0, 32, u"последняя"}};
  loadTerminals();
  EXPECT_NE(find("FF:FF:FF:FF:FF:01"), nullptr);
  // Numbers that make no terminal make no folder either.
  EXPECT_FALSE(install.exists(folder("00.00.00.00.00.00")));
  EXPECT_FALSE(install.exists(folder("FF.FF.FF.FF.FF.FF")));
  EXPECT_EQ(uiTerminals::all().count(), 4);

  groups::table().push_back({4, 0x0000000Au, 24, u"Склад"});
  recorder.clear();
  loadGroups();
  EXPECT_EQ(uiTerminals::all().count(), 5);
  EXPECT_NE(find("FF:FF:FF:FF:FF:04"), nullptr);
  EXPECT_EQ(install.readFile(folder("FF.FF.FF.FF.FF.04") + "config.vxc"), "\xFF\xFE");
  EXPECT_EQ(reportsAt("ui_terminals:204"), 0);
}

TEST_F(loadEverythingTest, FolderFilesAreFoundWithoutCase) {
  install.writeFile(folder("00.1A.2B.00.00.05") + "Config.VXC", utf16le(u"sound=off\r\n", true));
  install.writeFile(folder("00.1A.2B.00.00.05") + "WolPort", utf16le(u"9", true));
  install.writeFile(folder("00.1A.2B.00.00.05") + "Host", "desk\n");
  loadTerminals();
  term* t = find("00:1A:2B:00:00:05");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(t->getConfig().commonValue("sound") ? t->getConfig().commonValue("sound") : u""), u"off");
  EXPECT_EQ(t->getWOLport(), 9);
  EXPECT_STREQ(t->host, "desk");
  EXPECT_EQ(t->configState(), 1);
}

TEST_F(loadEverythingTest, TerminalsAddedByFolderName) {
  EXPECT_FALSE(addTerminalByDirName(u"00:1A:2B:00:00:01"));
  EXPECT_EQ(linesWith("Bad directory name: 00:1A:2B:00:00:01."), 1);
  install.writeFile(folder("00.1A.2B.00.00.01") + "host", "desk\n");
  install.writeFile(folder("00.1A.2B.00.00.01") + "comment", utf16le(u"Склад", true));
  install.writeFile(folder("00.1A.2B.00.00.01") + "hidden", "1");
  install.writeFile(folder("00.1A.2B.00.00.01") + "WOLport", utf16le(u"9", true));
  EXPECT_TRUE(addTerminalByDirName(u"00.1a.2b.00.00.01"));
  term* t = find("00:1A:2B:00:00:01");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->host, "desk");
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  EXPECT_TRUE(t->isHidden());
  EXPECT_EQ(t->getWOLport(), 9);
  EXPECT_EQ(uiTerminals::visible().count(), 0);

  // Reloading picks up what changed on disk.
  install.writeFile(folder("00.1A.2B.00.00.01") + "config.vxc", utf16le(u"sound=off\r\n", true));
  std::remove((folder("00.1A.2B.00.00.01") + "hidden").c_str());
  loadTerminal(t);
  EXPECT_FALSE(t->isHidden());
  EXPECT_EQ(std::u16string(t->getConfig().commonValue("sound")), u"off");
  loadTerminalDir(nullptr);
  EXPECT_TRUE(reported("loadEverything:16"));
}

// A terminal's file is never moved or changed because a template or connection it names is missing or cannot
// be read: it is held with the reason, the missing file is told once however many terminals name it, and the
// configuration loads again once the file is back.
TEST_F(loadEverythingTest, ConfigurationsWaitUnchangedForTheSharedFilesTheyName) {
  struct scenario {
    const char* name;
    int folderIndex;       // of the shared file
    const char* fileName;  // the shared file
    const char16_t* sound;
    const char16_t* bad;  // what the file holds while it is bad; null: it is missing
    const char* reason;
  };
  const scenario cases[] = {
      {"template missing", 11, "office.vxc", u"sound=on\r\n", nullptr, "Template not found: office"},
      // A template may hold options only: a structure word makes it unreadable.
      {"template garbage", 11, "office.vxc", u"sound=on\r\n", u"\x01\x7F\xFFFD\r\nconnection rdp_main\r\n",
       "Template not found: office"},
      {"connection missing", 7, "rdp_main.vxc", u"protocol=rdp\r\nserver=ts.example.test\r\n", nullptr,
       "Connection not found: rdp_main"},
  };
  const char* const macs[] = {"00.1A.2B.00.00.01", "00.1A.2B.00.00.02"};
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.name);
    unloadEverything();
    recorder.clear();
    install.writeFile(install.folder(11) + "office.vxc", utf16le(u"sound=on\r\n", true));
    install.writeFile(install.folder(7) + "rdp_main.vxc", utf16le(u"protocol=rdp\r\nserver=ts.example.test\r\n", true));
    std::vector<std::string> own;
    for (const char* mac : macs) {
      own.push_back(utf16le(u"template office\r\nscreensaver=3\r\nfirst screen\r\nconnection rdp_main\r\n", true));
      install.writeFile(folder(mac) + "config.vxc", own.back());
    }
    const std::string shared = install.folder(c.folderIndex) + c.fileName;
    const std::string sound = utf16le(c.sound, true);
    if (c.bad) install.writeFile(shared, utf16le(c.bad, true));
    else ASSERT_TRUE(vxfs::removeFile(vxfs::consolePath(shared)));

    loadConnections();
    loadTemplates();
    loadTerminals();

    for (std::size_t i = 0; i < 2; ++i) {
      term* t = find(i == 0 ? "00:1A:2B:00:00:01" : "00:1A:2B:00:00:02");
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(install.readFile(folder(macs[i]) + "config.vxc"), own[i]);
      EXPECT_FALSE(install.exists(folder(macs[i]) + "config.vxc.broken"));
      EXPECT_EQ(t->configState(), 3);
      EXPECT_EQ(vxfs::toUtf8(t->configHold), c.reason);
      EXPECT_TRUE(t->getConfig().isEmpty());
      // Nothing of the file is in memory, so no save may write or remove it.
      EXPECT_TRUE(t->save());
      EXPECT_FALSE(t->saveConfig());
      EXPECT_EQ(install.readFile(folder(macs[i]) + "config.vxc"), own[i]);
    }
    EXPECT_EQ(linesWith(std::string(c.reason) + " ("), 1);
    EXPECT_TRUE(boxes.shown().empty());

    // The file is back: the next load of one terminal registers it, and the other waiting one loads with it.
    install.writeFile(shared, sound);
    term* first = find("00:1A:2B:00:00:01");
    loadTerminalDir(first);
    EXPECT_EQ(first->configState(), 1);
    EXPECT_TRUE(first->configHold.empty());
    ASSERT_EQ(first->getConfig().resolvedTemplates.count, 1u);
    EXPECT_NE(first->getConfig().screensM1.at(0)->connections.at(0)->connection, nullptr);
    const std::vector<term*> loaded = reloadHeldConfigs();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], find("00:1A:2B:00:00:02"));
    EXPECT_EQ(loaded[0]->configState(), 1);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(install.readFile(folder(macs[i]) + "config.vxc"), own[i]);
  }
}

}  // namespace
