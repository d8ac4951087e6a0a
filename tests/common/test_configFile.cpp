// The configuration model: how the lines of "config.vxc" become options, templates, screens and connection
// entries, how it is written back, and the round trip between the two.
#include "common/CLSI.h"
#include "common/configFile.h"
#include "platform/win/files.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/tempInstall.h"
#include "tests/support/utf16Bytes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using vxtest::describe;
using vxtest::LogCapture;
using vxtest::TestSpec;
using vxtest::utf16le;

namespace {

// Gives each test a temporary folder in which one file is reached in two ways: by file() for the
// install helpers and by path() for the configuration's own load and save.
class configFileTest : public vxtest::TempInstallTest {
 protected:
  // A fault that was armed but not used up would otherwise strike in a later test.
  void TearDown() override { vxfs::clearFaults(); }
  std::string file(const char* name = "config.vxc") const { return install.root() + name; }
  std::u16string path(const char* name = "config.vxc") const { return vxtest::TempInstall::console(file(name)); }

  // Loads text into a fresh configuration; the picture, or "FAIL" when the load failed.
  std::string loadText(const std::string& text, const specRecord* spec = nullptr) {
    install.writeFile(file(), text);
    configFile c;
    if (!c.load(path().c_str(), spec)) return "FAIL";
    return describe(c);
  }
};

// In the expected picture o[] holds the common options, t[] the template names, and m1[] and m2[]
// the screens of each monitor. Screens are parted by |, h marks a hidden one, and the braces hold
// entries parted by semicolons, each a name, a blank and its options. An unnamed entry therefore
// starts with the blank.
struct loadCase {
  const char* what;
  const char* text;
  const char* expected;  // "FAIL" when the load must fail
};

}  // namespace

// Without a spec an option goes wherever the reading stands. A fresh configuration already has one
// screen on monitor 1 and none on monitor 2, so three "next" lines fill the first monitor while
// the second takes four "M2_next" lines.
TEST_F(configFileTest, structureLinesWithoutASpec) {
  const std::vector<loadCase> cases = {
      {"only options", "a=1\nb=2", "o[a=1,b=2] t[] m1[{}] m2[]"},
      {"templates in order", "template T1\ntemplate t2", "o[] t[T1,t2] m1[{}] m2[]"},
      {"empty template name", "template", "FAIL"},
      {"connections with their options", "a=1\nconnection A\nx=1\nconnection B\ny=2",
       "o[a=1] t[] m1[{A x=1;B y=2}] m2[]"},
      {"first screen hidden", "first screen hidden\nconnection A", "o[] t[] m1[h{A}] m2[]"},
      {"first after next", "next screen\nfirst screen hidden", "FAIL"},
      {"three next give four screens", "next screen\nnext screen\nnext screen", "o[] t[] m1[{}|{}|{}|{}] m2[]"},
      {"a fourth next", "next screen\nnext screen\nnext screen\nnext screen", "FAIL"},
      {"screenhidden and SCREEN Hidden", "next screenhidden\nnext SCREEN Hidden", "o[] t[] m1[{}|h{}|h{}] m2[]"},
      {"screen hidden hidden", "next screen hidden hidden", "FAIL"},
      {"screens", "next screens", "FAIL"},
      {"next without value", "next", "FAIL"},
      {"options before the first connection of a screen land in an unnamed entry",
       "next screen\nx=1\nconnection A\ny=2", "o[] t[] m1[{}|{ x=1;A y=2}] m2[]"},
      {"four monitor-2 screens", "M2_next screen\nM2_next screen\nM2_next screen\nM2_next screen hidden",
       "o[] t[] m1[{}] m2[{}|{}|{}|h{}]"},
      {"a fifth monitor-2 screen", "M2_next screen\nM2_next screen\nM2_next screen\nM2_next screen\nM2_next screen",
       "FAIL"},
      {"next after M2_next adds to monitor 1, connections stay on monitor 2",
       "connection A\nM2_next screen\nconnection B\nnext screen\nconnection C\nz=1",
       "o[] t[] m1[{A}|{}] m2[{B;C z=1}]"},
      {"keywords ignore case", "TEMPLATE t\nConnection A\nNEXT Screen", "o[] t[t] m1[{A}|{}] m2[]"},
      {"structure word as an option of a connection", "connection A\ntemplate", "FAIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loadText(c.text), c.expected);
  }
}

// With a spec, a known common option moves to the common list even after a connection line:
// VIDEO=vesa below A lands in o[] as video. Options of both scopes, like keyboard, and unknown
// ones stay where they stand.
TEST_F(configFileTest, aVersionTablePlacesKnownOptionsByTheirScope) {
  const specRecord* spec = TestSpec::record();
  const std::vector<loadCase> cases = {
      // A connection option in the common part is refused once, then kept as written.
      {"connection option before any connection", "Server=s1", "o[Server=s1] t[] m1[{}] m2[]"},
      {"common option after a connection goes to the common list under the catalogue's name",
       "connection A\nVIDEO=vesa", "o[video=vesa] t[] m1[{A}] m2[]"},
      {"connection option after a connection", "connection A\nSERVER=s1", "o[] t[] m1[{A server=s1}] m2[]"},
      {"an option of both scopes follows its position", "keyboard=de\nconnection A\nkeyboard=fr",
       "o[keyboard=de] t[] m1[{A keyboard=fr}] m2[]"},
      {"an unknown option follows its position", "zzz=1\nconnection A\nyyy=2", "o[zzz=1] t[] m1[{A yyy=2}] m2[]"},
      {"an option of neither scope is kept by its position", "secret=1", "o[secret=1] t[] m1[{}] m2[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loadText(c.text, spec), c.expected);
  }
}

TEST_F(configFileTest, anOptionOfNeitherScopeIsReportedOnTheFirstCall) {
  // The capture must exist before the load, or the report would be missed.
  LogCapture log;
  EXPECT_EQ(loadText("secret=1", TestSpec::record()), "o[secret=1] t[] m1[{}] m2[]");
  EXPECT_TRUE(log.hasReport("configFile", 191));
}

TEST_F(configFileTest, fullListsDropTheExtraItemAndTheLoadGoesOn) {
  std::string text;
  // Both loops go one past the limit: t100 is the 101st template and c42 the 43rd connection, and
  // those two are dropped.
  for (int i = 0; i < 101; ++i) text += "template t" + std::to_string(i) + "\n";
  for (int i = 0; i < 43; ++i) text += "connection c" + std::to_string(i) + "\n";
  text += "x=1\n";
  install.writeFile(file(), text);
  configFile c;
  ASSERT_TRUE(c.load(path().c_str(), nullptr));
  EXPECT_EQ(c.templateNames.count, 100u);
  ASSERT_EQ(c.screensM1.item[0]->connections.count, 42u);
  // The options after the dropped 43rd connection belong to the screen's last entry.
  EXPECT_EQ(vxtest::describeOptions(c.screensM1.item[0]->connections.item[41]->options), "x=1");
}

TEST_F(configFileTest, a201stOptionIsDroppedWithItsReportAndTheLoadGoesOn) {
  // The common part, a connection entry's corrections and a template file alike.
  std::string common, entry, templ;
  // The names run from 0 to 200, so the one that must be missing from each list is the one ending
  // in 200.
  for (int i = 0; i < 201; ++i) {
    common += "c" + std::to_string(i) + "=1\n";
    entry += "e" + std::to_string(i) + "=2\n";
    templ += "t" + std::to_string(i) + "=3\n";
  }
  install.writeFile(file(), common + "connection A\n" + entry + "connection B\nlast=1\n");
  LogCapture log;
  configFile c;
  ASSERT_TRUE(c.load(path().c_str(), nullptr));
  // Dropping an option is not a load failure, so the file must not be set aside under the .broken
  // name.
  EXPECT_FALSE(install.exists(file("config.vxc.broken")));
  EXPECT_EQ(c.options.count(), 200u);
  EXPECT_EQ(c.options.find("c200"), nullptr);
  const auto& entries = c.screensM1.item[0]->connections;
  ASSERT_EQ(entries.count, 2u);
  EXPECT_EQ(entries.item[0]->options.count(), 200u);
  EXPECT_EQ(entries.item[0]->options.find("e200"), nullptr);
  // Connection B stands after the entry that overflowed. Its option shows that reading went on in
  // the right place.
  EXPECT_EQ(vxtest::describeOptions(entries.item[1]->options), "last=1");
  EXPECT_TRUE(log.hasReport("optionList", 52));

  install.writeFile(install.root() + "T.vxc", templ);
  GUITemplatesFile t("T");
  // A template file is loaded by folder, with the file name built from the template's own name:
  // "T" gives T.vxc.
  ASSERT_TRUE(t.loadFrom(vxtest::TempInstall::console(install.root()).c_str()));
  EXPECT_EQ(t.count(), 200u);
  EXPECT_EQ(t.find("t200"), nullptr);
  EXPECT_FALSE(install.exists(install.root() + "T.vxc.broken"));
}

TEST_F(configFileTest, aValueEndingInABackslashLoadsAndSavesSoThatItReadsBack) {
  // What the format reads is taken: a backslash before a comment, or before a continuation that only a
  // comment line follows, ends the value. Saving writes it so that it reads back the same.
  const std::string text = "path=C:\\dir\\ # note\r\n"
                           "joined=x\\ \\\r\n# more\r\n"
                           "connection A\r\nshare=\\\\server\\#\r\n"
                           "connection B\\ #\r\n";
  install.writeFile(file(), text);
  configFile first;
  ASSERT_TRUE(first.load(path().c_str(), nullptr));
  EXPECT_FALSE(install.exists(file("config.vxc.broken")));
  EXPECT_EQ(describe(first), "o[path=C:\\dir\\,joined=x\\] t[] m1[{A share=\\\\server\\;B\\}] m2[]");
  ASSERT_TRUE(first.save(path("copy.vxc").c_str()));
  configFile second;
  ASSERT_TRUE(second.load(path("copy.vxc").c_str(), nullptr));
  // The loaded contents are compared, not the bytes, as the source text has comments and
  // continuations that the picture does not show.
  EXPECT_EQ(describe(second), describe(first));

  // A copy of the configuration keeps such a value too.
  configFile copy(first);
  EXPECT_EQ(describe(copy), describe(first));

  install.writeFile(install.root() + "T.vxc", "path=C:\\dir\\ # note\r\n");
  GUITemplatesFile t("T");
  ASSERT_TRUE(t.loadFrom(vxtest::TempInstall::console(install.root()).c_str()));
  EXPECT_EQ(vxtest::describeOptions(t), "path=C:\\dir\\");
  ASSERT_TRUE(t.saveTo(vxtest::TempInstall::console(install.root()).c_str()));
  GUITemplatesFile back("T");
  ASSERT_TRUE(back.loadFrom(vxtest::TempInstall::console(install.root()).c_str()));
  EXPECT_EQ(vxtest::describeOptions(back), "path=C:\\dir\\");
}

TEST_F(configFileTest, blanksBeforeAU0000AreKeptAndSavedSoThatTheyReadBack) {
  // The explicit length of 30 keeps the two U+0000 units, at which a plain literal would end. Each
  // ends what is read from its line: the x is lost, but the blanks before it stay, so the value is
  // "b" with two blanks and the name is "C" with one.
  install.writeFile(file(), utf16le(std::u16string(u"a=b  \0x\r\nconnection C \0\r\nk=v\r\n", 30), true));
  configFile first;
  ASSERT_TRUE(first.load(path().c_str(), nullptr));
  EXPECT_EQ(describe(first), "o[a=b  ] t[] m1[{C  k=v}] m2[]");
  ASSERT_TRUE(first.save(path("copy.vxc").c_str()));
  configFile second;
  ASSERT_TRUE(second.load(path("copy.vxc").c_str(), nullptr));
  EXPECT_EQ(describe(second), describe(first));
}

TEST_F(configFileTest, namesUpToTheLineLimitLoadAndSave) {
  // "template " and "connection " leave 4086 and 4084 characters of a 4095-unit line for the name.
  const std::string templateName(4086, 't'), connectionName(4084, 'c');
  // Both lines are exactly 4095 units long: 9 + 4086 and 11 + 4084.
  install.writeFile(file(), "template " + templateName + "\r\nconnection " + connectionName + "\r\n");
  configFile first;
  ASSERT_TRUE(first.load(path().c_str(), nullptr));
  ASSERT_EQ(first.templateNames.count, 1u);
  EXPECT_EQ(first.templateNames.item[0]->length, 4086u);
  ASSERT_TRUE(first.save(path("copy.vxc").c_str()));
  configFile second;
  ASSERT_TRUE(second.load(path("copy.vxc").c_str(), nullptr));
  EXPECT_EQ(describe(second), describe(first));

  // One character more would not read back: refused before anything is written.
  install.writeFile(file("copy.vxc"), "old");
  configFile longer;
  // The model takes the longer name without complaint. It is the save that checks whether the line
  // would read back.
  longer.addTemplateName((templateName + "t").c_str());
  LogCapture log;
  EXPECT_FALSE(longer.save(path("copy.vxc").c_str()));
  EXPECT_TRUE(log.hasLine("Cannot save option template"));
  EXPECT_EQ(install.readFile(file("copy.vxc")), "old");
}

// The order is common options, templates, monitor 1, then monitor 2. The first screen of monitor 1
// has no line of its own because a reader starts on it, whereas monitor 2 needs a line for its
// first screen too.
TEST_F(configFileTest, savesInTheFixedOrder) {
  configFile c;
  c.options.set("a", u"1", nullptr);
  c.addTemplateName("T");
  screen* first = c.getRecord(0, false);
  first->connections.push(new connectionEntry("C1"));
  first->connections.item[0]->options.set("x", u"2", nullptr);
  ASSERT_TRUE(c.addScreen(false));
  // The arguments are the index, the hidden flag and then the monitor, where true means monitor 2.
  // Mixing up the two flags would still compile.
  c.setScreenHidden(1, true, false);
  c.getRecord(1, false)->connections.push(new connectionEntry("C2"));
  ASSERT_TRUE(c.addScreen(true));
  c.getRecord(0, true)->connections.push(new connectionEntry("C3"));
  // This screen gets no entries, and the file shows only its screen line.
  ASSERT_TRUE(c.addScreen(true));
  c.setScreenHidden(1, true, true);

  ASSERT_TRUE(c.save(path().c_str()));
  EXPECT_EQ(install.readFile(file()),
            utf16le(u"a=1\r\ntemplate T\r\nconnection C1\r\nx=2\r\nnext screen hidden\r\nconnection C2\r\n"
                    u"M2_next screen\r\nconnection C3\r\nM2_next screen hidden\r\n",
                    true));
}

TEST_F(configFileTest, savingAHiddenFirstScreenAndAnEmptyOne) {
  configFile c;
  c.setScreenHidden(0, true, false);
  ASSERT_TRUE(c.save(path().c_str()));
  // The empty screen got an unnamed entry, written as "connection " with its blank.
  EXPECT_EQ(install.readFile(file()), utf16le(u"first screen hidden\r\nconnection \r\n", true));
  // Saving changes the object it writes: the unnamed entry stays in the configuration afterwards.
  EXPECT_EQ(c.getRecord(0, false)->connections.count, 1u);
}

TEST_F(configFileTest, savingWithoutMonitorOneScreensFailsAndLeavesTheOldFile) {
  install.writeFile(file(), "old");
  configFile c;
  // Takes away the only screen a fresh configuration has. The save needs at least one on monitor 1
  // and refuses before it touches the file.
  c.removeLastScreen(false);
  LogCapture log;
  EXPECT_FALSE(c.save(path().c_str()));
  EXPECT_TRUE(log.hasReport("configFile", 426));
  EXPECT_EQ(install.readFile(file()), "old");
}

TEST_F(configFileTest, aFailedWriteNeverLeavesAHalfFile) {
  install.writeFile(file(), utf16le(u"a=1\r\n", true));
  configFile c;
  // Far more than one write block, so the failure comes in the middle of the options.
  const std::u16string longValue(200, u'v');
  // 190 options stay under the limit of 200, so none is dropped. Their values alone take 190 * 200
  // * 2 = 76000 bytes.
  for (int i = 0; i < 190; ++i) c.options.set(("k" + std::to_string(i)).c_str(), longValue.c_str(), nullptr);
  // Armed only now, so the failure hits this save and not the writing of the old file above. After
  // it the old content must still be there whole.
  vxfs::failNext(vxfs::Op::write, path(), ENOSPC);
  EXPECT_FALSE(c.save(path().c_str()));
  EXPECT_EQ(install.readFile(file()), utf16le(u"a=1\r\n", true));
}

// Such names would read back as something else. The # would start a comment, and the text after a
// line break would become a line of its own, so "C\nnext screen" would add a second screen.
TEST_F(configFileTest, namesTheFormatCannotCarryAreRefusedBeforeAnythingIsWritten) {
  struct {
    const char* what;
    const char* templateName;
    const char* connectionName;
  } cases[] = {
      {"# in a template name", "T#1", "C"},
      {"line break in a connection name", "T", "C\nnext screen"},
      {"leading blank in a connection name", "T", " C"},
      {"leading = in a template name", "=T", "C"},
      {"line break in a template name", "T\r\nnext screen", "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install.writeFile(file(), "old");
    configFile cfg;
    cfg.addTemplateName(c.templateName);
    cfg.getRecord(0, false)->connections.push(new connectionEntry(c.connectionName));
    LogCapture log;
    EXPECT_FALSE(cfg.save(path().c_str()));
    // Only the common start of the message is checked, because the rejected name is a template in
    // some cases and a connection in others.
    EXPECT_TRUE(log.hasLine("Cannot save option"));
    EXPECT_EQ(install.readFile(file()), "old");
  }
}

// The texts come in as 8-bit bytes and are saved as UTF-16, so the first copy is not compared with
// its source. Contents are compared after one round and bytes after two.
TEST_F(configFileTest, loadSaveLoadKeepsEverything) {
  const char* texts[] = {
      "a=1\r\nb=two words\r\n",
      "a = x = y\r\ntemplate T1\r\ntemplate T2\r\n",
      "first screen hidden\r\nconnection A\r\nk=v\r\nconnection B\r\nnext screen\r\nconnection C\r\n",
      ("x=1\r\nnext screen hidden\r\nconnection \r\nm=1\r\nconnection D\r\nM2_next screen\r\nconnection E\r\n"
       "n=2\r\nM2_next screen hidden\r\nconnection F\r\n"),
      "v=\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C\r\nempty=\r\n=noKey\r\n",
      "connection A\r\nM2_next screen\r\nconnection B\r\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    install.writeFile(file(), text);
    configFile first;
    ASSERT_TRUE(first.load(path().c_str(), nullptr));
    ASSERT_TRUE(first.save(path("copy.vxc").c_str()));
    configFile second;
    ASSERT_TRUE(second.load(path("copy.vxc").c_str(), nullptr));
    // The picture of first is taken after its save on purpose: saving may add an unnamed entry to
    // an empty screen, which the reloaded file then has as well.
    EXPECT_EQ(describe(second), describe(first));
    // Saving again gives the same bytes.
    ASSERT_TRUE(second.save(path("copy2.vxc").c_str()));
    EXPECT_EQ(install.readFile(file("copy2.vxc")), install.readFile(file("copy.vxc")));
  }
}

TEST_F(configFileTest, copiesAreDeepAndShareTheResolvedFile) {
  // A local object, so the entries that point to it must not own or delete it.
  GUIConnectionsFile file("C");
  configFile a;
  a.options.set("a", u"1", nullptr);
  a.getRecord(0, false)->connections.push(new connectionEntry("C"));
  a.getRecord(0, false)->connections.item[0]->connection = &file;
  a.addScreen(true);
  configFile b(a);
  // Changes an option and an entry name in the copy only. The original must still show a=1 and C,
  // while both go on pointing to the same connection file.
  b.options.set("a", u"2", nullptr);
  b.getRecord(0, false)->connections.item[0]->name = "D";
  EXPECT_EQ(describe(a), "o[a=1] t[] m1[{C}] m2[{}]");
  EXPECT_EQ(b.getRecord(0, false)->connections.item[0]->connection, &file);
  configFile c;
  // Assignment into an existing configuration must replace the screen it started with, not add to
  // it.
  c = a;
  EXPECT_EQ(describe(c), describe(a));
}

TEST_F(configFileTest, addressingOptionsOfTheCommonPartAndOfAnEntry) {
  configFile c;
  c.options.set("k", u"common", nullptr);
  // A fresh screen has no entry to hold the option, so the call is refused. normalize() then adds
  // the unnamed entry that makes the same call succeed.
  ASSERT_TRUE(c.setOption("x", u"1", nullptr, 0, 0, false) == false);  // no entry yet: reported, refused
  c.normalize();
  ASSERT_TRUE(c.setOption("x", u"entry", nullptr, 0, 0, false));
  EXPECT_EQ(std::u16string(c.getOption("x", 0, 0, false)), u"entry");
  EXPECT_EQ(std::u16string(c.getOption("k", 0, 0, false)), u"common");  // falls back to the common list
  // A pair of -1 addresses the common part. The lookup falls back from an entry to the common list
  // but not the other way, so x is not found.
  EXPECT_EQ(c.getOption("x", -1, -1, false), nullptr);
  // Option names are matched without regard to case, so "X" removes x.
  EXPECT_TRUE(c.removeOption("X", 0, 0, false));
  EXPECT_EQ(c.getOption("x", 5, 0, false), nullptr);
  optionList replacement(1);
  replacement.set("r", u"1", nullptr);
  // Replaces the whole common list instead of merging into it: k is gone and only r is left.
  c.setOptions(replacement, -1, -1, false);
  EXPECT_EQ(vxtest::describeOptions(c.options), "r=1");
}

TEST_F(configFileTest, screenQueries) {
  configFile c;
  LogCapture log;
  EXPECT_TRUE(c.isScreenEmpty(0, false));
  // Two different checks refuse a bad index. Index 4 is beyond any screen a monitor can have and
  // is stopped by the configuration itself. Index 1 is within that range but not below the count,
  // so the container reports it.
  EXPECT_FALSE(c.isScreenHidden(4, false));
  EXPECT_TRUE(log.hasReport("configFile", 151));
  EXPECT_FALSE(c.isScreenHidden(1, false));  // index not below the count: the container's report
  EXPECT_TRUE(log.hasReport("vxvector", 284));
  // A screen that does not exist is reported and answered with false, so false alone does not
  // prove that the screen has content.
  EXPECT_FALSE(c.isScreenEmpty(2, false));
  EXPECT_TRUE(log.hasReport("configFile", 267));

  // Adds an unnamed entry without options, which still counts as empty. With B pushed below there
  // are two entries, and the screen has several connections.
  c.normalize();
  EXPECT_TRUE(c.isScreenEmpty(0, false));
  EXPECT_TRUE(c.isEmpty());
  c.getRecord(0, false)->connections.push(new connectionEntry("B"));
  EXPECT_TRUE(c.screenHasSeveralConnections(0, false));
  EXPECT_FALSE(c.isScreenEmpty(0, false));
  EXPECT_FALSE(c.isEmpty());

  screen s;
  s.hidden = true;
  // Monitor 2 had no screens, so writing index 2 also creates 0 and 1 and the count becomes 3.
  EXPECT_TRUE(c.setRecord(2, s, true));
  EXPECT_EQ(c.screensM2.count, 3u);
  EXPECT_TRUE(c.isScreenHidden(2, true));
  // Four screens per monitor is the limit, so index 4 is refused and nothing grows.
  EXPECT_FALSE(c.setRecord(4, s, true));
  EXPECT_TRUE(log.hasReport("configFile", 243));
  EXPECT_TRUE(c.removeScreenAt(0, true));
  EXPECT_EQ(c.screensM2.count, 2u);
  // The removal moved the later screens down by one, so the hidden screen went from index 2 to 1.
  EXPECT_TRUE(c.isScreenHidden(1, true));
}

// ---- templates, connections and flattening ----------------------------------------------------------------

class flattenTest : public configFileTest {
 protected:
  // Sets up overlapping layers: a is in the general policy and T1, b in T1 and T2, z in the policy
  // alone. The winner of each clash can then be read from its value.
  void SetUp() override {
    auto* t1 = new GUITemplatesFile("T1");
    t1->set("a", u"t1", nullptr);
    t1->set("b", u"t1", nullptr);
    registerTemplate(t1);
    auto* t2 = new GUITemplatesFile("T2");
    t2->set("b", u"t2", nullptr);
    registerTemplate(t2);
    auto* conn = new GUIConnectionsFile("Desk");
    conn->set("server", u"s1", nullptr);
    conn->set("port", u"3389", nullptr);
    registerConnection(conn);
    allTemplate.set("a", u"all", nullptr);
    allTemplate.set("z", u"all", nullptr);
  }
  // The registries and the general policy are global, so anything left in them would leak into
  // later tests. The base class is called explicitly because this override replaces its clean-up.
  void TearDown() override {
    templateRegistry.clear();
    connectionRegistry.clear();
    allTemplate.clear();
    configFileTest::TearDown();
  }
};

TEST_F(flattenTest, layersTheGeneralPolicyTemplatesOwnOptionsAndConnectionFiles) {
  install.writeFile(file(), "b=own\ntemplate T1\ntemplate T2\nconnection DESK\nport=5900\nconnection Other\n");
  configFile c;
  ASSERT_TRUE(c.load(path().c_str(), nullptr));
  ASSERT_TRUE(c.flatten());
  // T1 overrides the policy's a, z comes through untouched, and b is kept from both templates by
  // the configuration's own value. "DESK" finds the file registered as "Desk" but keeps its
  // spelling, takes server from it and holds on to its own port 5900 over 3389. "Other" has no
  // file and stays as it is. The template names are gone, their options having been merged in.
  EXPECT_EQ(describe(c), "o[a=t1,z=all,b=own] t[] m1[{DESK server=s1,port=5900;Other}] m2[]");
}

TEST_F(flattenTest, aLaterTemplateWinsUnlessTheConfigurationSetsTheOption) {
  configFile c;
  c.addTemplateName("T1");
  c.addTemplateName("t2");
  ASSERT_TRUE(c.flatten());
  // Here the configuration sets nothing, so b goes from T1's value to T2's. The name "t2" finds T2
  // in spite of its case.
  EXPECT_EQ(vxtest::describeOptions(c.options), "a=t1,z=all,b=t2");
}

TEST_F(flattenTest, anUnknownTemplateFailsAndChangesNothing) {
  configFile c;
  c.options.set("o", u"1", nullptr);
  c.addTemplateName("T1");
  // Comes after a template that exists, so applying templates one by one while looking them up
  // would leave T1's options behind. The picture below shows neither those options nor a changed
  // name list.
  c.addTemplateName("missing");
  LogCapture log;
  EXPECT_FALSE(c.flatten());
  EXPECT_TRUE(log.hasReport("configFile", 378));
  EXPECT_EQ(describe(c), "o[o=1] t[T1,missing] m1[{}] m2[]");
}

// Goes from the weakest source to the strongest: the fixed word, the entry's name, the connection
// file's displayName, and last the entry's own displayName option.
TEST_F(flattenTest, displayNames) {
  connectionEntry plain;
  EXPECT_EQ(std::u16string(plain.displayName().text), u"Connection");
  connectionEntry named("Desk");
  EXPECT_EQ(std::u16string(named.displayName().text), u"Desk");
  named.connection = findConnection("desk");
  ASSERT_NE(named.connection, nullptr);
  EXPECT_EQ(std::u16string(named.displayName().text), u"Desk");
  // Changes the registered object itself, which is discarded when the registries are cleared.
  named.connection->set("displayName", u"Office", nullptr);
  EXPECT_EQ(std::u16string(named.displayName().text), u"Office");
  named.options.set("displayName", u"Mine", nullptr);
  EXPECT_EQ(std::u16string(named.displayName().text), u"Mine");
  // The entry has no port of its own, so the lookup goes on to the linked file. With a string
  // object on one side the characters are compared, not the pointers.
  EXPECT_EQ(named.findOption("port")->value.text, std::u16string(u"3389"));
}
