// A terminal configuration read with the option catalogue of our default-version plug-in: known options go
// to the part their scope allows, under the catalogue's spelling; the rest stay where they stand.
#include <gtest/gtest.h>

#include "common/specLoad.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/tempInstall.h"
#include "vxc/model/GUIConfigFile.h"

namespace {

class configWithPlugin : public vxtest::TempInstallTest {
 protected:
  void TearDown() override {
    connectionRegistry.clear();
    templateRegistry.clear();
  }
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

  ASSERT_TRUE(c.save(path.c_str()));
  GUIConfigFile again;
  ASSERT_TRUE(again.load(path.c_str(), spec));
  EXPECT_EQ(vxtest::describe(again), vxtest::describe(c));
}
