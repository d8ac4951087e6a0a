// Holds one thread of a running process while the process's other threads run on: what a busy thread looks
// like to the rest of its program, for the browser tests (the console's window thread held while its page
// server takes the user's clicks into the window's queue).
//
//   vxhold_thread TID
//
// Stops the thread TID (with ptrace, which needs the right to trace it), prints "held" once it is stopped and
// lets it go on when a line or the end of its standard input comes. Exit 0 once it is let go; 1 when it could
// not be held (its cause on standard error).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char* end = nullptr;
  const long tid = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (tid <= 0 || !end || *end) {
    std::fprintf(stderr, "usage: vxhold_thread TID\n");
    return 2;
  }
  if (ptrace(PTRACE_SEIZE, pid_t(tid), nullptr, nullptr) != 0 ||
      ptrace(PTRACE_INTERRUPT, pid_t(tid), nullptr, nullptr) != 0) {
    std::fprintf(stderr, "vxhold_thread: %ld cannot be held: %s\n", tid, std::strerror(errno));
    return 1;
  }
  // The thread stops at once; a signal it takes meanwhile reports first and stays its own.
  int status = 0;
  for (;;) {
    if (waitpid(pid_t(tid), &status, __WALL) < 0) {
      std::fprintf(stderr, "vxhold_thread: %ld: %s\n", tid, std::strerror(errno));
      return 1;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      std::fprintf(stderr, "vxhold_thread: %ld ended\n", tid);
      return 1;
    }
    if (WIFSTOPPED(status) && (status >> 16) == PTRACE_EVENT_STOP) break;
    // A signal on its way: it is delivered when the thread goes on; the stop asked for is still to come.
    const int signal = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    if (ptrace(PTRACE_CONT, pid_t(tid), nullptr, reinterpret_cast<void*>(long(signal))) != 0 ||
        ptrace(PTRACE_INTERRUPT, pid_t(tid), nullptr, nullptr) != 0) {
      std::fprintf(stderr, "vxhold_thread: %ld: %s\n", tid, std::strerror(errno));
      return 1;
    }
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  if (ptrace(PTRACE_DETACH, pid_t(tid), nullptr, nullptr) != 0) {
    std::fprintf(stderr, "vxhold_thread: %ld: %s\n", tid, std::strerror(errno));
    return 1;
  }
  return 0;
}
