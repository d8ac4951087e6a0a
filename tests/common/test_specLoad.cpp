// Loading the version plug-ins of the bin folder: good plug-ins, folders that hold something else, the
// limit of 98 plug-ins with its exception for the default version, and the default plug-in.
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class specLoadTest : public vxtest::TempInstallTest {
 protected:
  void SetUp() override {
    VX_REQUIRE_PLUGIN("6.2.79");
    VX_REQUIRE_PLUGIN("7.1.15");
    VX_REQUIRE_PLUGIN("test/badrecord");
    VX_REQUIRE_PLUGIN("test/noexport");
    defaultSpecPlugin = nullptr;
  }
  void TearDown() override { defaultSpecPlugin = nullptr; }

  std::string bin() const { return install.folder(2); }
  // Puts a built plug-in (or nothing, with an empty `which`) into the version folder `name` of bin.
  void addVersion(const std::string& name, const std::string& which) const {
    fs::create_directories(bin() + name);
    if (!which.empty()) fs::copy_file(vxtest::pluginFile(which), bin() + name + "/spec.so");
  }
  void loadAll(specLoad& loader) const {
    loader.loadAll(install.consoleFolder(2).c_str(), install.consoleFolder(6).c_str());
  }

  static int linesWith(const ReportRecorder& rec, const std::string& part) {
    int n = 0;
    for (const std::string& l : rec.lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  static bool hasReport(const ReportRecorder& rec, const std::string& place) {
    for (const std::string& p : rec.places())
      if (p == place) return true;
    return false;
  }
};

TEST_F(specLoadTest, loadsOurPluginsAndRefusesWhatIsNoPlugin) {
  addVersion("6.2.79", "6.2.79");
  addVersion("7.1.15", "7.1.15");
  addVersion("6.6.66", "test/badrecord");  // a record without its functions
  addVersion("6.6.67", "test/noexport");   // a shared object without "spec"
  addVersion("6.6.68", "");
  install.writeFile(bin() + "6.6.68/spec.so", "this is not a shared object\n");
  addVersion("6.6.69", "");       // a version folder without a plug-in
  addVersion("tools", "6.2.79");  // not a version folder name
  install.writeFile(bin() + "6.6.70", "a file, not a folder");

  ReportRecorder rec;
  vxwin::ScriptedMessageBoxes boxes;
  specLoad loader;
  loadAll(loader);

  ASSERT_EQ(loader.count(), 2u);
  EXPECT_STREQ(loader.at(0)->version, "6.2.79");
  EXPECT_STREQ(loader.at(1)->version, "7.1.15");
  EXPECT_EQ(linesWith(rec, "Load spec library "), 5);
  EXPECT_EQ(linesWith(rec, "Error while library "), 1);
  EXPECT_EQ(linesWith(rec, "6.6.69"), 0);
  EXPECT_TRUE(hasReport(rec, "specLoad:38"));
  EXPECT_TRUE(hasReport(rec, "specLoad:42"));
  EXPECT_TRUE(boxes.shown().empty());

  EXPECT_EQ(defaultSpecPlugin, loader.at(0));
  // The optional exports: both have the video pane, only the newer one builds update images.
  EXPECT_NE(loader.at(0)->video, nullptr);
  EXPECT_EQ(loader.at(0)->generateUpdateImages, nullptr);
  EXPECT_NE(loader.at(1)->video, nullptr);
  EXPECT_NE(loader.at(1)->generateUpdateImages, nullptr);
  EXPECT_NE(loader.at(1)->host, nullptr);

  // An entry serves as the version's record.
  const specRecord* spec = loader.at(1);
  ASSERT_NE(spec->byName("video"), nullptr);
  EXPECT_GT(spec->count(), 30);
}

TEST_F(specLoadTest, findsByVersionTextWithoutCase) {
  addVersion("6.2.79", "6.2.79");
  addVersion("7.1.15", "7.1.15");
  addVersion("7.1.16", "7.1.15");  // a second copy reporting the same version text
  specLoad loader;
  loadAll(loader);
  ASSERT_EQ(loader.count(), 3u);
  EXPECT_EQ(loader.find("7.1.15"), loader.at(1));  // the first loaded wins
  EXPECT_EQ(loader.find("6.2.79"), loader.at(0));
  EXPECT_EQ(loader.find("6.2.79 "), nullptr);
  EXPECT_EQ(loader.find("6.2.7"), nullptr);
  EXPECT_EQ(loader.find(nullptr), nullptr);
  EXPECT_TRUE(specLoad::isDefaultVersion(u"6.2.79"));
  EXPECT_FALSE(specLoad::isDefaultVersion(u"6.2.790"));
  EXPECT_FALSE(specLoad::isDefaultVersion(nullptr));
}

TEST_F(specLoadTest, atMostNinetyEightPluginsThenOnlyTheDefaultVersion) {
  // 98 versions that sort before the default one, one more, then "6.2.79" itself.
  char name[8];
  for (int i = 0; i < 98; ++i) {
    std::snprintf(name, sizeof name, "1.0.%02d", i);
    addVersion(name, "7.1.15");
  }
  addVersion("5.5.55", "7.1.15");
  addVersion("6.2.79", "6.2.79");
  addVersion("6.3.00", "7.1.15");

  ReportRecorder rec;
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDOK);
  specLoad loader;
  loadAll(loader);

  ASSERT_EQ(loader.count(), 99u);
  EXPECT_STREQ(loader.at(98)->version, "6.2.79");
  EXPECT_EQ(defaultSpecPlugin, loader.at(98));
  EXPECT_EQ(linesWith(rec, "Do not load 5.5.55."), 1);
  EXPECT_EQ(linesWith(rec, "Do not load 6.3.00."), 1);
  EXPECT_EQ(linesWith(rec, "Do not load 6.2.79."), 0);
  EXPECT_EQ(linesWith(rec, "Error. "), 1);

  auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].box.caption, u"Ошибка");
  EXPECT_EQ(shown[0].box.flags & vxwin::MB_TYPEMASK, vxwin::MB_OK);
  const std::u16string& text = shown[0].box.text;
  EXPECT_EQ(text.rfind(u"На компьютере установлено слишком много версий Varnex. Надо удалить неиспользуемые.\n\n", 0),
            0u);
  // The folders to clean up are this server's own.
  EXPECT_NE(text.find(vxfs::fromUtf8(bin()) + u"<номер неиспользуемой версии>"), std::u16string::npos);
  EXPECT_NE(text.find(vxfs::fromUtf8(install.folder(6)) + u"<номер неиспользуемой версии>"), std::u16string::npos);
}

TEST_F(specLoadTest, exactlyNinetyEightPluginsStillWarns) {
  char name[8];
  for (int i = 0; i < 98; ++i) {
    std::snprintf(name, sizeof name, "1.0.%02d", i);
    addVersion(name, "7.1.15");
  }
  ReportRecorder rec;
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDOK);
  specLoad loader;
  loadAll(loader);
  EXPECT_EQ(loader.count(), 98u);
  EXPECT_EQ(linesWith(rec, "Do not load "), 0);
  EXPECT_EQ(boxes.shown().size(), 1u);
  // No "6.2.79" among them: no default plug-in, reported.
  EXPECT_EQ(defaultSpecPlugin, nullptr);
  EXPECT_TRUE(hasReport(rec, "specLoad:117"));
}

TEST_F(specLoadTest, badIndexAndClearKeepEntriesAlive) {
  addVersion("6.2.79", "6.2.79");
  specLoad loader;
  loadAll(loader);
  ASSERT_EQ(loader.count(), 1u);
  specPlugin* kept = loader.at(0);

  ReportRecorder rec;
  EXPECT_EQ(loader.at(1), nullptr);
  EXPECT_TRUE(hasReport(rec, "specLoad:139"));

  loader.clear();
  EXPECT_EQ(loader.count(), 0u);
  EXPECT_EQ(loader.find("6.2.79"), nullptr);
  // Terminals keep their pointer: the entry and its library are still there.
  EXPECT_STREQ(kept->version, "6.2.79");
  EXPECT_NE(kept->byName("bpp"), nullptr);
}

TEST_F(specLoadTest, aFolderPathTooLongIsRefusedNotCut) {
  // Cut to the path buffer, the path would name a "spec.so" of a parent folder.
  std::string parent = bin() + std::string(200, 'p');
  addVersion(std::string(200, 'p'), "6.2.79");
  std::u16string longFolder = vxfs::consolePath(parent + "/" + std::string(60, 'x'));
  ReportRecorder rec;
  specLoad loader;
  loader.loadLibrary(longFolder.c_str());
  EXPECT_EQ(loader.count(), 0u);
  EXPECT_TRUE(hasReport(rec, "specLoad:28"));
  EXPECT_EQ(linesWith(rec, "Load spec library"), 0);
}

TEST_F(specLoadTest, missingBinFolderLoadsNothing) {
  ReportRecorder rec;
  specLoad loader;
  loader.loadAll(u"\\nonexistent\\folder\\", u"\\nonexistent\\tftp\\");
  EXPECT_EQ(loader.count(), 0u);
  EXPECT_EQ(defaultSpecPlugin, nullptr);
  EXPECT_TRUE(hasReport(rec, "specLoad:117"));
}

}  // namespace
