// Private network namespaces for tests that broadcast or send to addresses other than loopback.
//
// runInPrivateNetwork forks; the child leaves this machine's network (unshare(CLONE_NEWNET)), brings its own
// loopback up, runs the body and exits with the body's result. Nothing the body sends can reach the
// machine's network. Addresses for the body come from 192.0.2.0/24, e.g.
//
//   int rc = vxtest::runInPrivateNetwork([] {
//       if (!vxtest::run({"ip", "addr", "add", "192.0.2.10/24", "dev", "lo"})) return 10;
//       ... send, receive, return 0 when all went well, another number naming the failed step ...
//   });
//   if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
//   EXPECT_EQ(rc, 0);
//
// The body runs in a forked copy of the test program: gtest assertions there do not reach the parent, so
// the body reports through its result. Keep bodies short and bounded in time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vxtest {

inline constexpr int noNamespace = 77;  // not root, or namespaces unavailable: skip

int runInPrivateNetwork(const std::function<int()>& body);

// Runs a program with argv (no shell), waiting for it; true when it exited with 0. Output is discarded.
bool run(const std::vector<std::string>& argv);

}  // namespace vxtest
