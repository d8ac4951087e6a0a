/*
 * Lets the process note the signal that ends it and still die of that same signal. Termination
 * signals are blocked and collected by one detached thread with sigwait, so their callback runs as
 * ordinary code; fault signals run theirs inside a handler. Both paths raise the signal again
 * under its default action, so the parent sees the true cause.
 */
#include "platform/win/signals.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace vxsig {

namespace {

constexpr int kTermination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void (*fatalNoted)(int) = nullptr;

bool ignored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void terminationThread(sigset_t watched, void (*noted)(int)) {
  int sig = 0;
  while (::sigwait(&watched, &sig) != 0) {
  }
  if (noted) noted(sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  // This thread inherited the blocked mask; without the unblocking, the raised signal would only
  // stay pending.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

void fatalSignal(int sig) {
  const int savedErrno = errno;
  if (fatalNoted) fatalNoted(sig);
  errno = savedErrno;
  // The handler was reset to the default when it was entered: the signal ends the process now.
  ::raise(sig);
}

}  // namespace

const char* name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool watchTermination(void (*noted)(int sig)) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : kTermination)
    if (!ignored(sig)) sigaddset(&watched, sig);
  if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) return false;
  try {
    std::thread(terminationThread, watched, noted).detach();
  } catch (...) {
    const int why = errno;
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    errno = why;
    return false;
  }
  return true;
}

void catchFatal(void (*noted)(int sig)) {
  // Set before the handlers are installed, so a fault right afterwards already finds the callback.
  fatalNoted = noted;
  struct sigaction fatal {};
  fatal.sa_handler = fatalSignal;
  sigemptyset(&fatal.sa_mask);
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise in the handler, or the same fault inside noted, ends the process at once.
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatal) ::sigaction(sig, &fatal, nullptr);
}

void writeFromHandler(const char* path, const char* text, std::size_t size) {
  if (path && path[0]) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      ssize_t ignoredResult = ::write(fd, text, size);
      (void)ignoredResult;
      ::close(fd);
    }
  } else {
    ssize_t ignoredResult = ::write(STDERR_FILENO, text, size);
    (void)ignoredResult;
  }
}

}  // namespace vxsig
