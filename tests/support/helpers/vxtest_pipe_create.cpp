// Helper program of the pipe tests: another process that asks for a server instance of a pipe name.
//
//   vxtest_pipe_create NAME INSTANCES
//
// Prints "created" or "refused <error>" and exits 0; 2 on a wrong command line. It runs in the
// environment of the test that starts it, so it sees the same private runtime folder.
#include "platform/win/pipe.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vxtest_pipe_create NAME INSTANCES\n");
    return 2;
  }
  int error = 0;
  vxpipe::Handle h = vxpipe::create(argv[1], std::uint32_t(std::strtoul(argv[2], nullptr, 10)), &error);
  if (h == vxpipe::invalid) {
    std::printf("refused %d\n", error);
  } else {
    std::printf("created\n");
    vxpipe::close(h);
  }
  return 0;
}
