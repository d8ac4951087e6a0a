// Template and connection files, their configRegistries, and a terminal's configuration resolved against them.
#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/tempInstall.h"
#include "tests/support/utf16Bytes.h"
#include "vxc/model/GUIConfigFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using vxtest::describe;
using vxtest::describeOptions;
using vxtest::LogCapture;
using vxtest::utf16le;

namespace {

// The registries and allTemplate are globals that outlive a test, so each test starts from what
// the last TearDown left. Tests put objects made with new into the registries and never delete
// them themselves.
class configRegistries : public vxtest::TempInstallTest {
 protected:
  // The reset comes before init so that nothing fileio kept from an earlier test reaches this one.
  // A failed ASSERT here makes gtest skip the test body, and no test runs on a half-started
  // fileio.
  void SetUp() override {
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
  }
  // Everything cleared here is process-wide. A template left behind would change sort orders and
  // make names resolve in a later test that expects them to be missing.
  void TearDown() override {
    templateRegistry.clear();
    connectionRegistry.clear();
    allTemplate.clear();
    vxfs::clearFaults();
    fileio::resetForTests();
  }
  std::string terminalFile(const char* name = "config.vxc") const { return install.root() + name; }
  // The same file as terminalFile, in the UTF-16 form that GUIConfigFile::load and save take; the
  // install helpers take the narrow form.
  std::u16string terminalPath(const char* name = "config.vxc") const {
    return vxtest::TempInstall::console(terminalFile(name));
  }
  // The returned pointer is the registered object itself, so options set on it or a new name given
  // to it after registration are what a configuration resolved against it sees.
  GUITemplatesFile* addTemplate(const char* name) {
    auto* t = new GUITemplatesFile(name);
    registerTemplate(t);
    return t;
  }
  // The display name is set before registering because it is the sort key of the registry. Null
  // leaves the option out altogether, while u"" sets it to an empty value; the two cases sort
  // differently.
  GUIConnectionsFile* addConnection(const char* name, const char16_t* displayName = nullptr) {
    auto* c = new GUIConnectionsFile(name);
    if (displayName) c->set("displayName", displayName, nullptr);
    registerConnection(c);
    return c;
  }
  std::string templateNames() const {
    std::string out;
    for (const GUITemplatesFile* t : templateRegistry) out += std::string(out.empty() ? "" : ",") + t->name;
    return out;
  }
  // Gives file names, not display names, in registry order. An empty name shows as two commas in a
  // row, as in "zz,,file"; it would lose its comma only if it came first.
  std::string connectionNames() const {
    std::string out;
    for (const GUIConnectionsFile* c : connectionRegistry) out += std::string(out.empty() ? "" : ",") + c->name;
    return out;
  }
};

}  // namespace

// "_" is 0x5F, between "Z" (0x5A) and "a" (0x61), so it comes first only if names are compared in
// lower case; folding to upper case would put it last. "A" and "a" then compare equal and stay in
// the order they were added.
TEST_F(configRegistries, templatesSortByNameWithoutCaseEqualNamesInArrivalOrder) {
  addTemplate("b");
  addTemplate("A");
  addTemplate("a");
  addTemplate("_x");
  EXPECT_EQ(templateNames(), "_x,A,a,b");  // "_" sorts before the letters
}

// The keys in order are A, a, b, Connection, file. That puts yy before xx, which was added later
// under an equal key, and the entry with neither name nor display name between zz and "file".
TEST_F(configRegistries, connectionsSortByDisplayName) {
  addConnection("zz", u"b");
  addConnection("yy", u"A");
  addConnection("xx", u"a");
  addConnection("file", u"");  // an empty display name sorts by the file name
  addConnection("", nullptr);  // nothing at all sorts as "Connection"
  EXPECT_EQ(connectionNames(), "yy,xx,zz,,file");
}

// Pointers are compared, not names, because the registered "all" and the global allTemplate could
// not be told apart by name without case.
TEST_F(configRegistries, lookupsIgnoreCaseAndAllIsAlwaysTheGeneralTemplate) {
  GUITemplatesFile* office = addTemplate("Office");
  addTemplate("all");  // a registered "all" is never what "all" finds
  GUIConnectionsFile* desk = addConnection("Desk");
  for (const char* all : {"all", "ALL", "All"}) EXPECT_EQ(findTemplate(all), &allTemplate) << all;
  EXPECT_EQ(findTemplate("OFFICE"), office);
  EXPECT_EQ(findTemplate("nothing"), nullptr);
  EXPECT_EQ(findConnection("dESK"), desk);
  EXPECT_EQ(findConnection("nothing"), nullptr);
}

// Both encodings must load: Office is UTF-16 with a byte order mark and CR LF, the other two are
// plain bytes with LF. The general template is read from the everyone folder, not from the
// templates folder.
TEST_F(configRegistries, templateAndConnectionFilesLoadFromTheirFolders) {
  install.writeFile(install.folder(fileio::templates) + "Office.vxc", utf16le(u"video=vesa\r\nkeyboard=de\r\n", true));
  install.writeFile(install.folder(fileio::everyone) + "all.vxc", "display=800x600\n");
  install.writeFile(install.folder(fileio::connections) + "Desk.vxc", "server=10.0.0.1\ndisplayName=Office desk\n");
  GUITemplatesFile office("Office");
  ASSERT_TRUE(office.load());
  EXPECT_EQ(describeOptions(office), "video=vesa,keyboard=de");
  ASSERT_TRUE(allTemplate.load());
  EXPECT_EQ(describeOptions(allTemplate), "display=800x600");
  GUIConnectionsFile desk("Desk");
  ASSERT_TRUE(desk.load());
  EXPECT_EQ(std::u16string(desk.displayName().text), u"Office desk");
}

// One structure line condemns the whole file, even though "a=1" before it is valid. The file is
// renamed, not deleted, so its content can still be recovered.
TEST_F(configRegistries, aTemplateFileWithAStructureLineIsSetAside) {
  install.writeFile(install.folder(fileio::templates) + "Bad.vxc", "a=1\nconnection X\n");
  GUITemplatesFile bad("Bad");
  EXPECT_FALSE(bad.load());
  EXPECT_FALSE(install.exists(install.folder(fileio::templates) + "Bad.vxc"));
  EXPECT_TRUE(install.exists(install.folder(fileio::templates) + "Bad.vxc.broken"));
}

TEST_F(configRegistries, savedFilesAreTheMarkAndTheirOptions) {
  GUITemplatesFile t("Office");
  t.set("video", u"vesa", nullptr);
  t.set("keyboard", u"de", nullptr);
  ASSERT_TRUE(t.save());
  EXPECT_EQ(install.readFile(install.folder(fileio::templates) + "Office.vxc"),
            utf16le(u"video=vesa\r\nkeyboard=de\r\n", true));
  // "ALL" is recognised without case and goes to the everyone folder, but the file keeps the
  // spelling given. With no options the file is still written and holds just the two bytes of the
  // mark.
  GUITemplatesFile general("ALL");
  ASSERT_TRUE(general.save());
  EXPECT_EQ(install.readFile(install.folder(fileio::everyone) + "ALL.vxc"), "\xFF\xFE");
  GUIConnectionsFile c("Desk");
  c.set("server", u"s", nullptr);
  ASSERT_TRUE(c.save());
  GUIConnectionsFile back("Desk");
  ASSERT_TRUE(back.load());
  EXPECT_EQ(describeOptions(back), "server=s");
}

TEST_F(configRegistries, namesThatWouldLeaveTheFolderOrBreakTheFormatAreRefused) {
  const char* bad[] = {"../evil", "a/b", "a\\b", "..", "tab\there", "", " lead", "trail ", "x#y", "line\nbreak"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    GUITemplatesFile t(name);
    // The option gives save something to write, so that its failure can only come from the name.
    t.set("k", u"v", nullptr);
    // A new capture for each name, so that a line logged for an earlier name cannot satisfy the
    // check below.
    LogCapture log;
    EXPECT_FALSE(t.save());
    EXPECT_FALSE(t.load());
    EXPECT_TRUE(log.hasLine("Refused file name"));
    // A refused setName must leave the old name in place, since the name decides which file a
    // later save writes.
    GUIConnectionsFile c("fine");
    EXPECT_FALSE(c.setName(name));
    EXPECT_STREQ(c.name, "fine");
  }
  // Looks one level up for the file that "../evil" would have produced if save had followed the
  // path.
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(install.consoleFolder(fileio::data), u"*", entries));
  for (const auto& e : entries) EXPECT_NE(e.name, u"evil.vxc");
}

// The constructor cuts a name that is too long instead of refusing it, and a copy must hold the
// same 63 characters with their terminator.
TEST_F(configRegistries, aLongNameIsCutTo63Characters) {
  const std::string longName(80, 'n');
  GUITemplatesFile t(longName.c_str());
  EXPECT_EQ(std::string(t.name), std::string(63, 'n'));
  GUITemplatesFile copy(t);
  EXPECT_EQ(std::string(copy.name), std::string(63, 'n'));
}

// ---- the resolved configuration ---------------------------------------------------------------------------

TEST_F(configRegistries, loadResolvesTemplatesAndConnectionsOfBothMonitors) {
  GUITemplatesFile* office = addTemplate("Office");
  GUIConnectionsFile* desk = addConnection("Desk");
  GUIConnectionsFile* web = addConnection("Web");
  // The names differ in case from the registered ones, and ALL resolves without being registered.
  // "M2_next screen" opens a screen of monitor 2, so WEB belongs there and not beside desk.
  install.writeFile(terminalFile(), "template office\ntemplate ALL\nconnection desk\nM2_next screen\nconnection WEB\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(terminalPath().c_str(), nullptr));
  // Fatal on purpose: with fewer than two templates the item accesses below would read past the
  // end.
  ASSERT_EQ(c.resolvedTemplates.count, 2u);
  EXPECT_EQ(c.resolvedTemplates.item[0], office);
  EXPECT_EQ(c.resolvedTemplates.item[1], &allTemplate);
  EXPECT_EQ(c.getRecord(0, false)->connections.item[0]->connection, desk);
  EXPECT_EQ(c.getRecord(0, true)->connections.item[0]->connection, web);
}

// Names are resolved in a fixed order: all templates as they stand in the file, then the
// connections of monitor 1, then those of monitor 2. The first miss ends the load and is the only
// one reported. In the second row Nowhere stands first in the file, yet Gone is named because
// templates go first.
TEST_F(configRegistries, anUnregisteredNameKeepsTheFileAndNamesTheFirstMiss) {
  addTemplate("Office");
  addConnection("Desk");
  struct {
    const char* what;
    const char* text;
    const char16_t* reason;
  } cases[] = {
      {"template", "template Office\ntemplate Gone\ntemplate AlsoGone\nconnection Desk\n", u"Template not found: Gone"},
      {"templates before connections", "connection Nowhere\ntemplate Gone\n", u"Template not found: Gone"},
      {"monitor 1 before monitor 2", "connection Desk\nM2_next screen\nconnection Two\n", u"Connection not found: Two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install.writeFile(terminalFile(), c.text);
    GUIConfigFile cfg;
    stroka<char16_t> unresolved;
    EXPECT_FALSE(cfg.load(terminalPath().c_str(), nullptr, &unresolved));
    // The fault is the shared file's: the terminal's own file stays as it is, and nothing is set aside.
    EXPECT_EQ(install.readFile(terminalFile()), c.text);
    EXPECT_FALSE(install.exists(terminalFile("config.vxc.broken")));
    EXPECT_EQ(std::u16string(unresolved.c_str()), std::u16string(c.reason));
  }
}

// Both screens lack a connection line, so each holds one unnamed entry, printed as {}. Nothing is
// registered here, so looking that entry up would make load or rebuildConnectionNames fail.
TEST_F(configRegistries, thePlaceholderEntryIsNeverLookedUp) {
  install.writeFile(terminalFile(), "a=1\nnext screen\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(terminalPath().c_str(), nullptr));
  ASSERT_TRUE(c.rebuildConnectionNames(false));
  EXPECT_EQ(describe(c), "o[a=1] t[] m1[{}|{}] m2[]");
}

TEST_F(configRegistries, savingWritesTheNamesOfTheResolvedObjects) {
  GUITemplatesFile* office = addTemplate("Office");
  GUIConnectionsFile* desk = addConnection("Desk");
  install.writeFile(terminalFile(), "template OFFICE\nconnection desk\nx=1\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(terminalPath().c_str(), nullptr));
  // After load the configuration refers to the objects and no longer to the text of the file. The
  // new names must therefore reach the saved file, and the spellings OFFICE and desk must not come
  // back.
  ASSERT_TRUE(office->setName("Branch"));
  ASSERT_TRUE(desk->setName("Counter"));
  ASSERT_TRUE(c.save(terminalPath().c_str()));
  EXPECT_EQ(install.readFile(terminalFile()), utf16le(u"template Branch\r\nconnection Counter\r\nx=1\r\n", true));
}

TEST_F(configRegistries, copiesShareTheResolvedObjectsAndKeepTheFileTime) {
  GUITemplatesFile* office = addTemplate("Office");
  install.writeFile(terminalFile(), "template Office\nk=v\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(terminalPath().c_str(), nullptr));
  // A new configuration takes the current time, so a tiny value such as 1234 can only turn up in
  // the others by being copied.
  c.setFileTime(1234);
  GUIConfigFile copy(c);
  EXPECT_EQ(copy.resolvedTemplates.item[0], office);
  EXPECT_EQ(copy.fileTime(), 1234u);
  GUIConfigFile assigned;
  assigned.assign(c);
  EXPECT_EQ(describe(assigned), describe(c));
  EXPECT_EQ(assigned.fileTime(), 1234u);
  // assignBase takes over what describe prints, template names included, but not the resolved
  // templates. The result must be resolved again before its templates can be used.
  GUIConfigFile base;
  base.assignBase(c);
  EXPECT_EQ(describe(base), describe(c));
  EXPECT_EQ(base.resolvedTemplates.count, 0u);
}

TEST_F(configRegistries, aNewConfigurationCarriesTheCurrentFileTime) {
  // Read before the object is made, so that "not earlier" holds even when both calls fall on the
  // same clock tick.
  const std::uint64_t before = GUIConfigFile::now();
  GUIConfigFile c;
  EXPECT_GE(c.fileTime(), before);
  // 2020-01-01 as a FILETIME is 132223104000000000.
  EXPECT_GT(c.fileTime(), 132223104000000000ull);
}

// Precedence rises from the general template through the named templates in file order to the
// terminal's own options. So "a" is t1, then t2 replaces it; "b" is t2, then the own value
// replaces it; "g" comes from allTemplate alone. In the connection entry the file's server comes
// before the own port.
TEST_F(configRegistries, flattenFoldsEverythingIntoTheConfiguration) {
  GUITemplatesFile* t1 = addTemplate("T1");
  t1->set("a", u"t1", nullptr);
  GUITemplatesFile* t2 = addTemplate("T2");
  t2->set("a", u"t2", nullptr);
  t2->set("b", u"t2", nullptr);
  allTemplate.set("g", u"all", nullptr);
  GUIConnectionsFile* desk = addConnection("Desk");
  desk->set("server", u"s1", nullptr);
  install.writeFile(terminalFile(), "b=own\ntemplate T1\ntemplate T2\nconnection Desk\nport=1\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(terminalPath().c_str(), nullptr));
  // Renamed between load and flatten, to show that the flattened entry takes the connection's
  // present name and not the one read from the file.
  ASSERT_TRUE(desk->setName("Renamed"));
  ASSERT_TRUE(c.flatten());
  EXPECT_EQ(describe(c), "o[g=all,a=t2,b=own] t[] m1[{Renamed server=s1,port=1}] m2[]");
  EXPECT_EQ(c.resolvedTemplates.count, 0u);
}

// Only resolved templates count as content, so a template name that has not been looked up leaves
// the configuration empty.
TEST_F(configRegistries, isEmpty) {
  GUITemplatesFile* t = addTemplate("T");
  GUIConnectionsFile* conn = addConnection("C");
  struct {
    const char* what;
    // A plain function pointer, which only lambdas without captures convert to; that is why the
    // template and the connection are passed as arguments.
    void (*change)(GUIConfigFile&, GUITemplatesFile*, GUIConnectionsFile*);
    bool empty;
  } cases[] = {
      {"fresh", [](GUIConfigFile&, GUITemplatesFile*, GUIConnectionsFile*) {}, true},
      {"one unnamed entry without options",
       [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile*) { c.normalize(); }, true},
      {"a template name that is not resolved",
       [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile*) { c.addTemplateName("T"); }, true},
      {"a resolved template",
       [](GUIConfigFile& c, GUITemplatesFile* t, GUIConnectionsFile*) { c.resolvedTemplates.push(t); }, false},
      {"an own option",
       [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile*) { c.options.set("a", u"1", nullptr); }, false},
      {"a monitor-2 screen", [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile*) { c.addScreen(true); },
       false},
      {"an entry with a connection file",
       [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile* f) {
         // normalize creates the first screen with its unnamed entry. Without it a fresh
         // configuration has no record 0 to reach into.
         c.normalize();
         c.getRecord(0, false)->connections.item[0]->connection = f;
       },
       false},
      {"an entry with own options",
       [](GUIConfigFile& c, GUITemplatesFile*, GUIConnectionsFile*) {
         c.normalize();
         c.setOption("x", u"1", nullptr, 0, 0, false);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GUIConfigFile cfg;
    c.change(cfg, t, conn);
    EXPECT_EQ(cfg.isEmpty(), c.empty);
  }
}

// A terminal configuration read with the option catalogue of our default-version plug-in: known options go
// to the part their scope allows, under the catalogue's spelling; the rest stay where they stand.
namespace {

// The plug-ins belong to the fixture and are loaded anew for each test; the registries are global
// and have to be emptied by hand.
class configWithPlugin : public vxtest::TempInstallTest {
 protected:
  void TearDown() override {
    connectionRegistry.clear();
    templateRegistry.clear();
  }
  // The result of loadLibrary is not looked at; a plug-in that did not load shows as a null
  // pointer from find, so the caller must check for it.
  const specRecord* defaultVersion() {
    plugins.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("6.2.79")).c_str());
    return plugins.find("6.2.79");
  }
  specLoad plugins;
};

}  // namespace

TEST_F(configWithPlugin, optionsArePlacedByTheVersionsCatalogueAndSurviveARoundTrip) {
  VX_REQUIRE_PLUGIN("6.2.79");
  const specRecord* spec = defaultVersion();
  ASSERT_NE(spec, nullptr);
  // Without this registration load would fail on the line "connection Desk" before the placing of
  // options could be compared.
  registerConnection(new GUIConnectionsFile("Desk"));

  const std::string file = install.root() + "config.vxc";
  const std::u16string path = vxtest::TempInstall::console(file);
  install.writeFile(file,
                    "VIDEO=1024x768@60\n"
                    "Server=10.0.0.1\n"  // a connection option in the common part: kept as written
                    "custom=1\n"         // unknown to the version: kept by its position
                    "connection Desk\n"
                    "SERVER=192.0.2.5\n"  // connection scope: the entry, under the catalogue's name
                    "kbd_layout=us\n"     // a common option after a connection: the common part
                    "own_flag=yes\n");
  GUIConfigFile c;
  ASSERT_TRUE(c.load(path.c_str(), spec));
  EXPECT_EQ(vxtest::describe(c),
            "o[video=1024x768@60,Server=10.0.0.1,custom=1,kbd_layout=us] t[] m1[{Desk server=192.0.2.5,"
            "own_flag=yes}] m2[]");

  // The saved text already has kbd_layout in the common part and the catalogue's spellings.
  // Reading it again must move nothing more, otherwise each load and save would change the file.
  ASSERT_TRUE(c.save(path.c_str()));
  GUIConfigFile again;
  ASSERT_TRUE(again.load(path.c_str(), spec));
  EXPECT_EQ(vxtest::describe(again), vxtest::describe(c));
}
