// The version select of the option editor and the main page: which installed versions it offers, which one
// it marks, and how a changed select is read back into a loaded plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/specLoad.h"
#include "common/versionController.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/testDriver.h"
#include "tests/support/terminalFixture.h"
#include "vxc/editor/optionsDialog.h"

namespace {

// Checks the select's builder and its reader on a headless page kept under a fixed handle. A test
// fills the version folders and plug-in list with install_, builds the markup, loads it with show,
// then either lists the options with offered or chooses one and calls the reader. Installed
// versions and loaded plug-ins are global lists, so install_ empties both before filling them.
// Message boxes and logged places are read from the fixture's boxes and recorder.
std::string utf8(const std::u16string& s) { return vxfs::toUtf8(s); }

class versionSelectTest : public vxctest::terminalFixture {
 protected:
  // A made-up handle value, not a window the system created. The driver, the loader and the code
  // under test must all get this same value to meet on one page.
  HWND page = reinterpret_cast<HWND>(uintptr_t{0x7C10});
  // Declared after page because members are initialised in order and the driver takes the handle.
  htmlayout::test::Driver ui{page};

  void TearDown() override {
    bool handled = false;
    HTMLayoutProcND(page, 0x0082, 0, 0, &handled);  // WM_NCDESTROY: the page goes
    vxctest::terminalFixture::TearDown();
  }
  // Version folders under a TFTP root of the test's own; the plug-ins loaded are a separate choice.
  void install_(const std::vector<std::string>& folders, const std::vector<std::string>& plugins) {
    const std::string root = install.folder(6) + "versions/";
    for (const std::string& name : folders) {
      install.writeFile(root + name + "/version", name + "\n");
      install.writeFile(root + name + "/varnex.pxe", "pxe");
      install.writeFile(root + name + "/packages", "list");
    }
    // The case loop calls install_ again and again; without emptying the list, versions of the
    // case before could still be offered.
    installedVersions.reset();
    installedVersions.scan(vxtest::TempInstall::console(root).c_str());
    specLibraries.clear();
    for (const std::string& p : plugins)
      specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder(p)).c_str());
  }
  // The engine takes bytes, hence the UTF-8 conversion. A failed ASSERT leaves only this helper:
  // the calling test goes on, with the failure recorded.
  void show(const std::u16string& select) {
    const std::string html = "<html><body><div>" + utf8(select) + "</div></body></html>";
    ASSERT_TRUE(
        HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  }
  // Gives the option values in page order, with "*" after each one that carries the selected
  // attribute, so {"7.1.15*", "noversion"} checks order and mark together. The id is fixed, so
  // only markup built for "options_version" is seen.
  std::vector<std::string> offered() const {
    std::vector<std::string> out;
    for (const auto& o : ui.find_all("select#options_version option")) {
      std::string v = utf8(o.attribute("value"));
      if (o.get_attribute("selected")) v += "*";
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(versionSelectTest, OffersLoadedVersionsNewestFirstAndMarksTheGivenOne) {
  VX_REQUIRE_PLUGIN("6.2.79");
  VX_REQUIRE_PLUGIN("7.1.15");
  struct selectCase {
    const char* name;
    std::vector<std::string> folders, plugins;
    const char* selected;  // the version given to the select, null for none
    std::vector<std::string> expected;
  };
  const selectCase cases[] = {
      {"both installed", {"6.2.79", "7.1.15"}, {"6.2.79", "7.1.15"}, "7.1.15", {"7.1.15*", "6.2.79", "noversion"}},
      {"no spec marks Без версии",
       {"6.2.79", "7.1.15"},
       {"6.2.79", "7.1.15"},
       nullptr,
       {"7.1.15", "6.2.79", "noversion*"}},
      // A folder without a loaded plug-in is not offered.
      {"folder without plug-in", {"5.0.1", "7.1.15"}, {"7.1.15"}, "7.1.15", {"7.1.15*", "noversion"}},
      // The default version's plug-in is offered even when its folder is gone, after the others, once.
      {"default without folder", {"7.1.15"}, {"6.2.79", "7.1.15"}, "6.2.79", {"7.1.15", "6.2.79*", "noversion"}},
      {"nothing installed", {}, {}, nullptr, {"noversion*"}},
  };
  for (const selectCase& c : cases) {
    install_(c.folders, c.plugins);
    // A null selected stands for no plug-in and is never passed to findSpecPlugin.
    const specRecord* spec = c.selected ? findSpecPlugin(c.selected) : nullptr;
    show(optionsDialog_versionSelectHtml(spec, u"options_version"));
    EXPECT_EQ(offered(), c.expected) << c.name;
    EXPECT_EQ(ui.text("select#options_version option[value=noversion]"), u"Без версии") << c.name;
  }
}

// Compares the whole string, so attribute order and the blank after "selected" count too. The id
// comes from the caller: here "add_version", elsewhere "options_version".
TEST_F(versionSelectTest, TheMarkupKeepsItsIdWidthAndBareSelectedAttribute) {
  VX_REQUIRE_PLUGIN("6.2.79");
  install_({"6.2.79"}, {"6.2.79"});
  const std::u16string html = optionsDialog_versionSelectHtml(findSpecPlugin("6.2.79"), u"add_version");
  EXPECT_EQ(utf8(html),
            "<select id=\"add_version\" style=\"width:8em\"><option value=\"6.2.79\" selected >6.2.79</option>"
            "<option value=\"noversion\">Без версии</option></select>");
}

TEST_F(versionSelectTest, ReadingTheChoiceGivesThePluginOrNoneAndRefusesAnUnloadedVersion) {
  VX_REQUIRE_PLUGIN("6.2.79");
  VX_REQUIRE_PLUGIN("7.1.15");
  install_({"6.2.79", "7.1.15"}, {"6.2.79", "7.1.15"});
  // A version whose plug-in is gone can still stand in a page built earlier.
  std::u16string select = optionsDialog_versionSelectHtml(findSpecPlugin("6.2.79"), u"options_version");
  // The stale option goes in before "noversion". If that text were not found, insert would get
  // npos and throw, so a changed markup ends the test here.
  select.insert(select.find(u"<option value=\"noversion\""), u"<option value=\"5.0.1\">5.0.1</option>");
  show(select);

  struct readCase {
    const char* option;
    bool result;
    const char* version;  // the plug-in chosen, null for none
  };
  // The select starts on 6.2.79, so with this order each choice differs from the one before it.
  const readCase cases[] = {
      {"7.1.15", true, "7.1.15"},
      {"noversion", true, nullptr},
      {"6.2.79", true, "6.2.79"},
      {"5.0.1", false, nullptr},
  };
  for (const readCase& c : cases) {
    ASSERT_TRUE(ui.choose("select#options_version", std::string("option[value='") + c.option + "']")) << c.option;
    // A pointer value that is neither null nor a plug-in and is never dereferenced. It tells "set
    // to null", expected for "noversion", from "left untouched", expected for 5.0.1.
    specPlugin* keep = reinterpret_cast<specPlugin*>(uintptr_t{1});
    specPlugin* chosen = keep;
    boxes.clear();
    EXPECT_EQ(optionsDialog_onVersionChanged(page, &chosen), c.result) << c.option;
    // Only 5.0.1 comes this way, which is why the box text can be spelled out with its number.
    if (!c.result) {
      EXPECT_EQ(chosen, keep) << "left untouched";
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].box.text,
                u"Для версии Varnex 5.0.1 dll не найдена. Выберите, пожалуйста, другую версию.");
      EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
      continue;
    }
    EXPECT_TRUE(boxes.shown().empty()) << c.option;
    EXPECT_EQ(chosen, c.version ? findSpecPlugin(c.version) : nullptr) << c.option;
  }
}

TEST_F(versionSelectTest, AMissingSelectIsReportedAndGivesFalse) {
  show(u"<p>no select</p>");
  specPlugin* chosen = nullptr;
  EXPECT_FALSE(optionsDialog_onVersionChanged(page, &chosen));
  // A second handle under which this test loaded no page; it must fail just as the page without a
  // select does.
  EXPECT_FALSE(optionsDialog_onVersionChanged(reinterpret_cast<HWND>(uintptr_t{0x7C11}), &chosen));
  int reports = 0;
  // rfind with position 0 is a prefix test, and its true counts as 1. Two failing calls must give
  // two places that begin with "optionsDialog:", and no box.
  for (const auto& p : recorder.places()) reports += p.rfind("optionsDialog:", 0) == 0;
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
