// A terminal's configuration checked against our two version plug-ins, whose catalogues differ: options
// only one of them knows, values only one accepts, and options standing in the wrong scope.
#include "common/CLSI.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/pluginFiles.h"
#include "vxc/editor/incompatibleVersionDlg.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/versionCompatibility.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using vxtest::describeOptions;

namespace {

std::string describe(const incompatibleOptions& o) {
  return "u[" + describeOptions(o.unknown) + "] s[" + describeOptions(o.wrongScope) + "] r[" +
         describeOptions(o.refusedValue) + "]";
}

std::string describe(const std::vector<GUITemplatesFile*>& templates) {
  std::string out;
  for (const GUITemplatesFile* t : templates) out += std::string(out.empty() ? "" : ",") + t->name;
  return out;
}

// "m2 1/0 file- u[] s[video=auto] r[]" per record, joined by " | ".
std::string describe(const std::vector<incompatibleConnection>& records) {
  std::string out;
  for (const incompatibleConnection& r : records) {
    if (!out.empty()) out += " | ";
    out += (r.monitor2 ? "m2 " : "m1 ") + std::to_string(r.screenIndex) + "/" + std::to_string(r.connectionIndex) +
           (r.connectionFileFits ? " file+ " : " file- ") + describe(r.options);
  }
  return out;
}

class versionCompatibility : public vxtest::TwoVersionsTest {
 protected:
  void TearDown() override {
    incompatibleVersionDlg::clearFindings();
    templateRegistry.clear();
    connectionRegistry.clear();
    allTemplate.clear();
  }

  GUITemplatesFile* addTemplate(const char* name, const char* key, const char16_t* value) {
    auto* t = new GUITemplatesFile(name);
    t->set(key, value, nullptr);
    registerTemplate(t);
    config.resolvedTemplates.push(t);
    return t;
  }
  GUIConnectionsFile* addConnection(const char* name, const char* key, const char16_t* value) {
    auto* c = new GUIConnectionsFile(name);
    c->set(key, value, nullptr);
    registerConnection(c);
    return c;
  }
  connectionEntry* addEntry(bool monitor2, std::uint32_t screenIndex, GUIConnectionsFile* file) {
    screenList& list = config.screens(monitor2);
    while (list.count <= screenIndex) list.push(new screen);
    auto* entry = new connectionEntry(file ? file->name : "");
    entry->connection = file;
    list.item[screenIndex]->connections.push(entry);
    return entry;
  }

  // Own options, templates and entries that each version takes differently.
  void buildMixedConfiguration() {
    config.options.set("numlock", u"on", nullptr);                       // 6.2.79 only
    config.options.set("bpp", u"8", nullptr);                            // 7.1.15 has no 8-bit colour
    config.options.set("video", u"auto", nullptr);                       // both
    addTemplate("TA", "screensaver", u"90");                             // 7.1.15 allows at most 60
    addTemplate("TB", "wayland", u"on");                                 // 7.1.15 only
    addTemplate("TC", "protocol", u"rdp");                               // a connection option in a template
    GUIConnectionsFile* cx = addConnection("Cx", "protocol", u"xdmcp");  // 6.2.79 only
    GUIConnectionsFile* cy = addConnection("Cy", "protocol", u"spice");  // 7.1.15 only
    GUIConnectionsFile* cz = addConnection("Cz", "server", u"ts.example");
    config.screensM1.deleteAll();
    addEntry(false, 0, cx);
    addEntry(false, 0, cz)->options.set("protocol", u"spice", nullptr);
    addEntry(false, 1, cx);       // the same failing file on a second screen
    addEntry(false, 1, nullptr);  // unnamed, nothing of its own: fits anything
    addEntry(true, 0, cz);
    addEntry(true, 1, cy)->options.set("video", u"auto", nullptr);
  }

  GUIConfigFile config;
};

TEST_F(versionCompatibility, findingsPerVersion) {
  buildMixedConfiguration();
  struct row {
    const char* version;
    bool fits;
    const char* own;
    const char* templates;
    const char* connections;
  } rows[] = {
      {"6.2.79", false, "u[] s[] r[]", "TB,TC",
       "m1 0/1 file+ u[] s[] r[protocol=spice] | m2 1/0 file- u[] s[video=auto] r[]"},
      {"7.1.15", false, "u[numlock=on] s[] r[bpp=8]", "TA,TC",
       "m1 0/0 file- u[] s[] r[] | m1 1/0 file- u[] s[] r[] | m2 1/0 file+ u[] s[video=auto] r[]"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.version);
    const specRecord* spec = std::string(r.version) == "6.2.79" ? v6 : v7;
    incompatibleOptions own;
    EXPECT_EQ(incompatibleVersionDlg::check(config, spec, own), r.fits);
    EXPECT_EQ(describe(own), r.own);
    EXPECT_EQ(describe(incompatibleVersionDlg::rejectedTemplates()), r.templates);
    EXPECT_EQ(describe(incompatibleVersionDlg::rejectedConnections()), r.connections);
    for (const incompatibleConnection& c : incompatibleVersionDlg::rejectedConnections()) {
      EXPECT_EQ(c.options.unknown.mask(), optionScopeConnection);
      EXPECT_EQ(c.options.refusedValue.mask(), optionScopeConnection);
    }
    // Without any output the answer is the same.
    EXPECT_EQ(config.checkVersionCompatibility(spec, nullptr, nullptr, nullptr), r.fits);
  }
}

TEST_F(versionCompatibility, fittingConfigurationEmptiesEarlierFindings) {
  buildMixedConfiguration();
  incompatibleOptions own;
  ASSERT_FALSE(incompatibleVersionDlg::check(config, v7, own));

  GUIConfigFile fits;
  fits.options.set("video", u"auto", nullptr);
  fits.resolvedTemplates.push(templateRegistry.at(1));  // TB: wayland, known to 7.1.15
  fits.screensM1.item[0]->connections.push(new connectionEntry("Cy"));
  fits.screensM1.item[0]->connections.item[0]->connection = findConnection("Cy");
  EXPECT_TRUE(incompatibleVersionDlg::check(fits, v7, own));
  EXPECT_TRUE(own.isEmpty());
  EXPECT_TRUE(incompatibleVersionDlg::rejectedTemplates().empty());
  EXPECT_TRUE(incompatibleVersionDlg::rejectedConnections().empty());
}

TEST_F(versionCompatibility, withoutVersionEverythingFitsAndEarlierFindingsStay) {
  buildMixedConfiguration();
  incompatibleOptions own;
  ASSERT_FALSE(incompatibleVersionDlg::check(config, v7, own));
  const std::string before = describe(own) + describe(incompatibleVersionDlg::rejectedTemplates()) +
                             describe(incompatibleVersionDlg::rejectedConnections());
  EXPECT_TRUE(incompatibleVersionDlg::check(config, nullptr, own));
  EXPECT_EQ(describe(own) + describe(incompatibleVersionDlg::rejectedTemplates()) +
                describe(incompatibleVersionDlg::rejectedConnections()),
            before);
}

TEST_F(versionCompatibility, generalTemplateCountsOnlyWhenNamed) {
  allTemplate.set("wayland", u"on", nullptr);  // unknown to 6.2.79
  EXPECT_TRUE(config.checkVersionCompatibility(v6, nullptr, nullptr, nullptr));
  config.resolvedTemplates.push(&allTemplate);
  std::vector<GUITemplatesFile*> templates;
  EXPECT_FALSE(config.checkVersionCompatibility(v6, nullptr, &templates, nullptr));
  EXPECT_EQ(describe(templates), "all");
}

TEST_F(versionCompatibility, connectionEntryAlone) {
  GUIConnectionsFile* cx = addConnection("Cx", "protocol", u"xdmcp");
  connectionEntry entry("Cx");
  entry.connection = cx;
  entry.options.set("wayland", u"on", nullptr);  // a common option among the corrections
  entry.options.set("nosuch", u"1", nullptr);
  entry.options.set("port", u"70000", nullptr);
  struct row {
    const char* version;
    bool fits;
    bool fileFits;
    const char* refused;
  } rows[] = {
      {"6.2.79", false, true, "u[wayland=on,nosuch=1] s[] r[port=70000]"},
      {"7.1.15", false, false, "u[nosuch=1] s[wayland=on] r[port=70000]"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.version);
    const specRecord* spec = std::string(r.version) == "6.2.79" ? v6 : v7;
    bool fileFits = true;
    incompatibleOptions refused(optionScopeConnection);
    EXPECT_EQ(checkConnectionAgainstVersion(entry, spec, fileFits, &refused), r.fits);
    EXPECT_EQ(fileFits, r.fileFits);
    EXPECT_EQ(describe(refused), r.refused);
  }
  connectionEntry bare;
  bool fileFits = true;
  EXPECT_TRUE(checkConnectionAgainstVersion(bare, v7, fileFits, nullptr));
  EXPECT_TRUE(fileFits);
}

}  // namespace
