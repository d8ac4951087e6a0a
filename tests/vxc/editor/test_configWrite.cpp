// The outside-change test of "config.vxc" and the console's own writes, on the headless engine.
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/vxc/editor/editorFixture.h"
#include "vxc/editor/configWrite.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

TEST_F(editorTest, OutsideChangeTestAsksOnlyWhenTheFileIsNewerAndRefusesAFileItCannotOpen) {
  enum class file { missing, unchanged, changed, unopenable };
  struct testCase {
    const char* name;
    file state;
    int answer;  // to the question; 0 when none is expected
    bool allowed;
    std::u16string box;
  };
  const testCase cases[] = {
      {"missing", file::missing, 0, true, u""},
      {"unchanged", file::unchanged, 0, true, u""},
      {"changed, saved all the same", file::changed, vxwin::IDYES, true,
       u"Конфигурационный файл терминала 00:1A:2B:00:00:01 был изменен извне. Сохранить все равно?"},
      {"changed, kept", file::changed, vxwin::IDNO, false,
       u"Конфигурационный файл терминала 00:1A:2B:00:00:01 был изменен извне. Сохранить все равно?"},
      {"cannot be opened", file::unopenable, 0, false, rightsError(path("config.vxc"))},
  };
  buildMainPage();
  currentTerminal = t;
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    recorder.clear();
    vxfs::removeFile(path("config.vxc"));
    if (c.state != file::missing) writeFile(path("config.vxc"), u"key=1\r\n");
    t->getConfig().setFileTime(c.state == file::changed ? 1 : GUIConfigFile::now());
    if (c.state == file::unopenable) vxfs::failNext(vxfs::Op::open, path("config.vxc"), EACCES);
    if (c.answer) boxes.answer(c.answer);
    EXPECT_EQ(isConfigChangedOutside(), c.allowed);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(shown[0].box.text, c.box);
    }
    if (c.state == file::unopenable) {
      EXPECT_EQ(linesWith("Unable to open "), 1);
    }
  }
}

// A link planted at "config.vxc", to nothing or to someone's file: the test neither creates nor opens anything
// through it; the link is refused as a file that cannot be opened (logged, the save error box, nothing saved).
TEST_F(editorTest, OutsideChangeTestRefusesALinkAtTheConfigurationAndCreatesNothing) {
  buildMainPage();
  currentTerminal = t;
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    vxtest::PlantedLink link(vxfs::nativePath(path("config.vxc")), to);
    SCOPED_TRACE(link.kind());
    boxes.clear();
    recorder.clear();
    t->getConfig().setFileTime(GUIConfigFile::now());
    EXPECT_FALSE(isConfigChangedOutside());
    EXPECT_FALSE(saveTerminalConfigFile());
    EXPECT_EQ(link.passedThrough(), "");
    EXPECT_EQ(linesWith("Unable to open " + utf8(path("config.vxc")) + ". Error 40 (0x28)."), 2);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].box.text.find(vxfs::fromUtf8(vxfs::nativePath(path("config.vxc"))) +
                                     u": на месте файла символическая ссылка."),
              std::u16string::npos)
        << utf8(shown[0].box.text);
  }
}

// The console's own writes of "config.vxc" (a deleted file taken out of the configuration, a restore) come
// after the baseline was read; leaving the terminal with No must not take them for somebody else's, while a
// write by another program after them is still asked about.
TEST_F(editorTest, TheConsolesOwnWritesAreNeverTakenForAChangeFromOutside) {
  const char16_t kOutside[] = u"был изменен извне";
  auto* conn = new GUIConnectionsFile("desk");
  conn->set("server", u"10.0.0.1", nullptr);
  ASSERT_TRUE(conn->save());
  ASSERT_TRUE(registerConnection(conn));
  registerTemplateFile("office", {{"a", u"1"}});
  struct testCase {
    const char* name;
    const char16_t* config;
    std::function<void()> ownWrite;
  };
  const testCase cases[] = {
      {"a template deleted", u"template office\r\none=1\r\n",
       [&] { deleteTemplateFile(ui.find("ul#templates > li[file=office]")); }},
      {"a connection deleted", u"one=1\r\nfirst screen\r\nconnection desk\r\n",
       [&] {
         element item = element::create("li");
         item.set_attribute("file", u"desk");
         ui.find("body").append(item);
         deleteConnectionFile(item);
       }},
      {"a restore before", u"one=1\r\n",
       [&] {
         t->getConfig().options.set("two", u"2", nullptr);
         setConfigModified(true);
         restoreTerminalConfig();
         t->getConfig().options.set("three", u"3", nullptr);
         setConfigModified(true);
       }},
  };
  // The file was written two hours ago and read one hour ago: every write since is later than the configuration.
  const std::uint64_t hourAgo = GUIConfigFile::now() - 36000000000ull;
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("config.vxc"), c.config);
    ASSERT_TRUE(vxfs::setLastWriteTime(path("config.vxc"), vxfs::nowNs() - 7200000000000ll));
    showPage();
    t->getConfig().setFileTime(hourAgo);
    baselineConfig.setFileTime(hourAgo);
    boxes.clear();
    c.ownWrite();
    ASSERT_TRUE(anyEditMark());
    boxes.answer(vxwin::IDNO).answer(vxwin::IDNO);
    EXPECT_TRUE(askSaveTerminalChanges());
    ASSERT_EQ(boxes.shown().size(), 1u) << utf8(boxes.shown().back().box.text);
    EXPECT_EQ(boxes.shown()[0].box.text.find(kOutside), std::u16string::npos);
    EXPECT_NE(fileText(path("config.vxc")).find("one=1"), std::string::npos);
    for (const char* gone : {"office", "desk", "two=2", "three=3"})
      EXPECT_EQ(fileText(path("config.vxc")).find(gone), std::string::npos) << gone;

    // Another program's write after the console's own is still asked about, and No keeps it.
    writeFile(path("config.vxc"), u"other=3\r\n");
    setConfigModified(true);
    boxes.clear();
    boxes.answer(vxwin::IDNO).answer(vxwin::IDNO);
    askSaveTerminalChanges();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[1].box.text.find(kOutside), std::u16string::npos);
    EXPECT_NE(fileText(path("config.vxc")).find("other=3"), std::string::npos);
  }
}

}  // namespace
