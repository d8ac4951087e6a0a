#include "vxc/shell/consoleEnding.h"

#include "common/vxcLog.h"
#include "common/vxcLogSetup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kSource = "win32";

const char* signalName(int sig) {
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

constexpr int kTermination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

bool ignored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Takes one termination signal, writes it, and ends the process with it: the signal's default, as before.
void terminationThread(sigset_t watched) {
  int sig = 0;
  while (::sigwait(&watched, &sig) != 0) {
  }
  vxcLogAt("END", kSource, __LINE__, "The console ends: %s (%d) received.", signalName(sig), sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

// ---- the fatal signals: nothing that locks or allocates from here on ----
char fatalLogPath[4096];
long localOffsetSeconds = 0;

struct lineBuffer {
  char text[256];
  std::size_t n = 0;
  void add(const char* s) {
    while (*s && n < sizeof text) text[n++] = *s++;
  }
  void number(long v, int width) {
    char digits[24];
    int count = 0;
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      digits[count++] = char('0' + u % 10);
      u /= 10;
    } while (u && count < 20);
    if (v < 0) add("-");
    for (int i = count; i < width; ++i) add("0");
    while (count) {
      const char c[2] = {digits[--count], 0};
      add(c);
    }
  }
};

// "[dd.mm.yyyy hh:mm:ss] " of the local time, by the offset taken when the handlers were set.
void addStamp(lineBuffer& b) {
  const long long t = static_cast<long long>(::time(nullptr)) + localOffsetSeconds;
  long long days = t / 86400, seconds = t % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long day = long(dayOfYear - (153 * mp + 2) / 5 + 1);
  const long month = long(mp < 10 ? mp + 3 : mp - 9);
  const long year = long(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  b.add("[");
  b.number(day, 2);
  b.add(".");
  b.number(month, 2);
  b.add(".");
  b.number(year, 1);
  b.add(" ");
  b.number(long(seconds / 3600), 2);
  b.add(":");
  b.number(long(seconds / 60 % 60), 2);
  b.add(":");
  b.number(long(seconds % 60), 2);
  b.add("] ");
}

void fatalSignal(int sig) {
  const int savedErrno = errno;
  lineBuffer b;
  addStamp(b);
  b.add("The console ends: fatal ");
  b.add(signalName(sig));
  b.add(" (");
  b.number(sig, 1);
  b.add(").\r\n");
  if (fatalLogPath[0]) {
    const int fd = ::open(fatalLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      ssize_t ignoredResult = ::write(fd, b.text, b.n);
      (void)ignoredResult;
      ::close(fd);
    }
  } else {
    ssize_t ignoredResult = ::write(STDERR_FILENO, b.text, b.n);
    (void)ignoredResult;
  }
  errno = savedErrno;
  // The handler was reset to the default when it was entered: the signal ends the process now.
  ::raise(sig);
}

}  // namespace

void watchEndingSignals() {
  if (!vxcLogPath(fatalLogPath, sizeof fatalLogPath)) fatalLogPath[0] = 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) localOffsetSeconds = local.tm_gmtoff;
  struct sigaction fatal {};
  fatal.sa_handler = fatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatal) ::sigaction(sig, &fatal, nullptr);

  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : kTermination)
    if (!ignored(sig)) sigaddset(&watched, sig);
  // Every thread started after this inherits the mask, so only the watching thread takes these signals. The
  // console's children start with an empty mask and their own defaults.
  if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) return;
  try {
    std::thread(terminationThread, watched).detach();
  } catch (...) {
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
    vxcLogError(kSource, __LINE__);
  }
}
