// Installed versions: which folders of the TFTP root count, their order (newest first), their kinds, and
// where a scan stops.
#include "common/versionController.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds version folders in the temporary TFTP root and scans them. The folders hold just enough
// files to be recognised as one kind or another.
class versionControllerTest : public vxtest::TempInstallTest {
 protected:
  // The values are bits: both is pc and pi together, and addVersion tests each bit by itself.
  enum boots { pc = 1, pi = 2, both = 3, none = 0 };
  void addVersion(const std::string& name, int what) const {
    std::string f = install.folder(6) + name + "/";
    install.makeFolder(f);
    // A PC version needs the boot file and the packages folder together, so both are made here.
    if (what & pc) {
      install.writeFile(f + "varnex.pxe", "pxe");
      install.makeFolder(f + "packages");
    }
    if (what & pi) install.makeFolder(f + "pi2");
  }
  std::vector<std::string> names(const versionController& v) const {
    std::vector<std::string> out;
    for (int i = 0; i < v.count(); ++i) out.push_back(v.getName(i));
    return out;
  }
  // The files are made through the host form of folder 6, while the scan receives the same folder
  // in its console form.
  void scan(versionController& v) const { v.scan(install.consoleFolder(6).c_str()); }
  // Looks for one place among all reports, so additional reports do not make a test fail.
  static bool hasReport(const ReportRecorder& rec, const std::string& place) {
    for (const std::string& p : rec.places())
      if (p == place) return true;
    return false;
  }
};

TEST_F(versionControllerTest, newestFirstWhateverTheFolderOrder) {
  addVersion("6.2.7", pc);
  addVersion("6.2.79", both);
  addVersion("6.10.1", pc);  // does not fit "?.?.??"
  addVersion("7.1.15", pi);
  addVersion("6.2.07", pc);  // packs like 6.2.7: listed after it, in folder order
  addVersion("6.2.7x", pc);  // a version text followed by more: listed under its own name
  addVersion("5.x.10", pc);  // fits the mask but is no version: skipped silently
  // The name fits the mask and would sort second, but an ordinary file must not be listed.
  install.writeFile(install.folder(6) + "6.3.01", "a file");

  ReportRecorder rec;
  versionController v;
  scan(v);
  // 6.2.07, 6.2.7 and 6.2.7x all pack to the same number, so sorting by number must leave them in
  // the order of their names.
  EXPECT_EQ(names(v), (std::vector<std::string>{"7.1.15", "6.2.79", "6.2.07", "6.2.7", "6.2.7x"}));
  EXPECT_EQ(std::u16string(v.getNameW(0)), u"7.1.15");
  EXPECT_EQ(v.getNumber(1), packVersion(6, 2, 79));
  // Index 4 is "6.2.7x": its number comes from the part before the x.
  EXPECT_EQ(v.getNumber(4), packVersion(6, 2, 7));
  EXPECT_EQ(v.getKind(0), versionPiOnly);
  EXPECT_EQ(v.getKind(1), versionPcAndPi);
  EXPECT_EQ(v.getKind(2), versionPcOnly);
  EXPECT_EQ(rec.places(), std::vector<std::string>{});
}

TEST_F(versionControllerTest, kindsAreCountedForTheBootMediaMakers) {
  addVersion("1.0.00", both);
  addVersion("1.0.01", pc);
  addVersion("1.0.02", pi);
  addVersion("1.0.03", both);
  versionController v;
  scan(v);
  ASSERT_EQ(v.count(), 4);
  // Versions of both kinds count on each side, so the two counts add up to 6 for 4 versions.
  EXPECT_EQ(v.countKindA(), 3);  // with Raspberry Pi files
  EXPECT_EQ(v.countKindB(), 3);  // with PC boot files
}

TEST_F(versionControllerTest, bootFilesMustBeComplete) {
  // "varnex.pxe" without "packages" is no PC version; a file "pi2" is no Raspberry Pi folder.
  addVersion("1.0.00", pc);
  addVersion("1.0.01", none);
  install.writeFile(install.folder(6) + "1.0.01/varnex.pxe", "pxe");
  install.writeFile(install.folder(6) + "1.0.01/pi2", "not a folder");
  // A complete version after the bad one: its absence from the list shows that the scan stopped
  // instead of skipping one folder.
  addVersion("1.0.02", pc);

  ReportRecorder rec;
  versionController v;
  scan(v);
  // The scan stops at the incomplete folder; what came before stays.
  EXPECT_EQ(names(v), (std::vector<std::string>{"1.0.00"}));
  EXPECT_TRUE(hasReport(rec, "versionController:147"));
}

TEST_F(versionControllerTest, scansOnceAndAtMost128Versions) {
  char name[8];
  for (int i = 0; i < 129; ++i) {
    // The digits of i become the version, so 7 gives 0.0.07 and 128 gives 1.2.08. Name order and
    // version order are therefore the same.
    std::snprintf(name, sizeof name, "%d.%d.%02d", i / 100, (i / 10) % 10, i % 10);
    addVersion(name, pc);
  }
  ReportRecorder rec;
  versionController v;
  scan(v);
  EXPECT_EQ(v.count(), 128);
  EXPECT_TRUE(hasReport(rec, "versionController:111"));
  // i = 127 gives 1.2.07; the 129th folder, 1.2.08, found no room although it is the newest.
  EXPECT_STREQ(v.getName(0), "1.2.07");  // the newest of the 128 first folders
  // Cleared so that the next report can only come from the second scan.
  rec.clear();
  // A second scan of the same object is refused with a report, and the list is neither doubled nor
  // emptied.
  scan(v);
  EXPECT_EQ(v.count(), 128);
  EXPECT_TRUE(hasReport(rec, "versionController:105"));
}

TEST_F(versionControllerTest, badIndexesAreReported) {
  addVersion("6.2.79", pc);
  versionController v;
  scan(v);
  struct row {
    int index;
    // The place reported by each getter, which differs between an index below the range and one
    // above it.
    int nameLine, nameWLine, kindLine;
  };
  // With one version listed only index 0 is valid; -1 and 1 lie just outside on either side.
  for (const row& r : {row{-1, 231, 239, 247}, row{1, 232, 240, 248}}) {
    // A new recorder for each row, because the whole list is compared, including the order of the
    // three calls.
    ReportRecorder rec;
    EXPECT_EQ(v.getName(r.index), nullptr);
    EXPECT_EQ(v.getNameW(r.index), nullptr);
    EXPECT_EQ(v.getKind(r.index), 0u);
    EXPECT_EQ(rec.places(), (std::vector<std::string>{"versionController:" + std::to_string(r.nameLine),
                                                      "versionController:" + std::to_string(r.nameWLine),
                                                      "versionController:" + std::to_string(r.kindLine)}));
  }
}

TEST(versionText, parsesAndPacks) {
  struct row {
    const char* text;
    // The number of characters read, or -1 if the text does not begin with a version. The first
    // two parts take one digit and the last one or two: "6.2.799" stops after 6 characters and
    // "6.10.1" fails.
    int used;
    std::uint32_t number;  // when used > 0
    // True only when nothing follows the version, not even a blank.
    bool exact;            // parseVersionNumber accepts it
  };
  const row rows[] = {
      {"6.2.79", 6, packVersion(6, 2, 79), true},
      {"6.2.7", 5, packVersion(6, 2, 7), true},
      {"6.2.07", 6, packVersion(6, 2, 7), true},
      {"6.2.7x", 5, packVersion(6, 2, 7), false},
      {"6.2.79 ", 6, packVersion(6, 2, 79), false},
      {"6.2.799", 6, packVersion(6, 2, 79), false},
      {"6.10.1", -1, 0, false},
      {"6.2.", -1, 0, false},
      {"a.2.79", -1, 0, false},
      {"", -1, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    std::uint32_t a = 99, b = 99, c = 99;
    EXPECT_EQ(parseVersion(r.text, a, b, c), r.used);
    // The test texts are plain ASCII, so widening them character by character gives the same text
    // for the wide parser.
    std::u16string wide(r.text, r.text + std::char_traits<char>::length(r.text));
    std::uint32_t wa = 0, wb = 0, wc = 0;
    EXPECT_EQ(parseVersionW(wide.c_str(), wa, wb, wc), r.used);
    if (r.used > 0) {
      EXPECT_EQ(packVersion(a, b, c), r.number);
      EXPECT_EQ(packVersion(wa, wb, wc), r.number);
    }
    std::uint32_t n = 0;
    EXPECT_EQ(parseVersionNumber(r.text, true, n), r.exact);
    if (r.exact) {
      // With true as its second argument the parser adds the full-build flag to the packed number.
      EXPECT_EQ(n, r.number | versionFullBuild);
    }
  }
  std::uint32_t a = 0, b = 0, c = 0;
  // Null is answered like malformed text, not read.
  EXPECT_EQ(parseVersion(nullptr, a, b, c), -1);
}

}  // namespace

namespace {

TEST(versionBuildFiles, versionAndBuildKind) {
  struct row {
    // Only "lite" in lower case leaves the full-build flag off; "Lite", "full" and a missing file
    // all count as full.
    const char* build;    // null: no "build" file
    const char* version;  // null: no "version" file
    bool read;
    // On failure this is the caller's starting value, 12345, which must stay untouched.
    std::uint32_t number;
  };
  const row rows[] = {
      {"lite\r\n", "6.2.79\r\n", true, packVersion(6, 2, 79)},
      {"Lite\n", "6.2.79\n", true, packVersion(6, 2, 79) | versionFullBuild},
      {"full\n", "7.1.15", true, packVersion(7, 1, 15) | versionFullBuild},
      {nullptr, "6.2.7\n", true, packVersion(6, 2, 7) | versionFullBuild},
      {"lite\n", "6.2.7x\n", false, 12345},
      {"lite\n", nullptr, false, 12345},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.build ? r.build : "-") + " / " + (r.version ? r.version : "-"));
    // Each row gets its own installation, so a build or version file from the row before cannot
    // stand in for one that should be absent.
    vxtest::TempInstall install;
    const std::string f = install.folder(6) + "v/";
    install.makeFolder(f);
    if (r.build) install.writeFile(f + "build", r.build);
    // The texts end in CR LF, in LF or in nothing, and each form is accepted, but an x after the
    // number makes the read fail.
    if (r.version) install.writeFile(f + "version", r.version);
    std::uint32_t number = 12345;
    EXPECT_EQ(versionController::readBuildFiles(vxtest::TempInstall::console(f).c_str(), number), r.read);
    EXPECT_EQ(number, r.number);
  }
}

}  // namespace
