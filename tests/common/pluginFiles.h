// Where the build put our plug-ins: <build>/plugins/<version>/spec.so, and the refused test material under
// <build>/plugins/test/<case>/spec.so. The test programs live in <build>/tests/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "tests/support/toolProcess.h"

namespace vxtest {

// The plug-in file of a version ("6.2.79") or of a test case ("test/badrecord").
inline std::string pluginFile(const std::string& which) { return buildFolder() + "plugins/" + which + "/spec.so"; }

inline bool havePlugin(const std::string& which) { return access(pluginFile(which).c_str(), R_OK) == 0; }

} // namespace vxtest

// Fails (not skips) when a plug-in is missing: the plug-in targets are part of every build.
#define VX_REQUIRE_PLUGIN(which) \
    ASSERT_TRUE(vxtest::havePlugin(which)) << "missing " << vxtest::pluginFile(which) << "; build the plug-in targets"
