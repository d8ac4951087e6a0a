// Where the build put our plug-ins: <build>/plugins/<version>/spec.so, and the refused test material under
// <build>/plugins/test/<case>/spec.so. The test programs live in <build>/tests/.
#pragma once

#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/toolProcess.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace vxtest {

// The folder of a version's plug-in ("6.2.79") or of a test case's ("test/badrecord"), and its file.
inline std::string pluginFolder(const std::string& which) { return buildFolder() + "plugins/" + which; }
inline std::string pluginFile(const std::string& which) { return pluginFolder(which) + "/spec.so"; }

inline bool havePlugin(const std::string& which) { return access(pluginFile(which).c_str(), R_OK) == 0; }

// The plug-in of a version, loaded once for the test program into a list of its own (the console, too, keeps
// its plug-ins for the whole run); null when it did not load.
inline const specPlugin* plugin(const std::string& version) {
  static std::map<std::string, std::unique_ptr<specLoad>> loaded;
  auto it = loaded.find(version);
  if (it == loaded.end()) {
    auto list = std::make_unique<specLoad>();
    list->loadLibrary(vxfs::consolePath(pluginFolder(version)).c_str());
    it = loaded.emplace(version, std::move(list)).first;
  }
  return it->second->count() ? it->second->at(0) : nullptr;
}

// A fixture with both version plug-ins loaded: v6 (6.2.79) and v7 (7.1.15), whose catalogues differ.
class TwoVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const specPlugin* v6 = nullptr;
  const specPlugin* v7 = nullptr;
};

}  // namespace vxtest

// Fails (not skips) when a plug-in is missing: the plug-in targets are part of every build.
#define VX_REQUIRE_PLUGIN(which) \
  ASSERT_TRUE(vxtest::havePlugin(which)) << "missing " << vxtest::pluginFile(which) << "; build the plug-in targets"

inline void vxtest::TwoVersionsTest::SetUp() {
  VX_REQUIRE_PLUGIN("6.2.79");
  VX_REQUIRE_PLUGIN("7.1.15");
  v6 = plugin("6.2.79");
  v7 = plugin("7.1.15");
  ASSERT_NE(v6, nullptr);
  ASSERT_NE(v7, nullptr);
}
