// A listening peer's wait for its next connection that ends once a stop is asked for.
#pragma once

#include <csignal>
#include <poll.h>
#include <sys/socket.h>

namespace vxsim {

// accept() on a blocking listener, or -1 once `stop` is set: a stop whose signal comes between a loop's test
// and a plain accept() would leave that wait blocked for good, its handler having already run.
inline int acceptUnlessStopped(int listener, volatile sig_atomic_t& stop) {
  while (!stop) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) return accept(listener, nullptr, nullptr);
  }
  return -1;
}

}  // namespace vxsim
