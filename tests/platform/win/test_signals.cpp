#include "platform/win/signals.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Where the child's notes go: a file of the test's own folder.
char notesPath[256];

void noteFromHandler(int sig) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "noted %s\n", vxsig::name(sig));
  vxsig::writeFromHandler(notesPath, line, std::size_t(n));
}

struct ending {
  bool signalled = false;
  int sig = 0;
  int exitCode = -1;
  std::string notes;
};

// Runs setUp in a child process, whose notes go to a file, and tells how the child ended.
ending inChild(void (*setUp)()) {
  char folder[] = "/tmp/vxsig-XXXXXX";
  ending out;
  if (!::mkdtemp(folder)) return out;
  std::snprintf(notesPath, sizeof notesPath, "%s/notes", folder);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    setUp();
    ::_exit(0);
  }
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child) {
    out.signalled = WIFSIGNALED(status);
    out.sig = out.signalled ? WTERMSIG(status) : 0;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (FILE* f = std::fopen(notesPath, "rb")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.notes.append(buffer, n);
    std::fclose(f);
  }
  ::unlink(notesPath);
  ::rmdir(folder);
  return out;
}

// Waits for a signal the watch takes; the test's safety net ends a child that was never ended.
[[noreturn]] void waitToBeEnded() {
  ::alarm(60);
  for (;;) ::pause();
}

// A child set up so, the signal that ends it and what it notes before.
struct childCase {
  const char* name;
  void (*setUp)();
  int endsWith;
  const char* notes;
};

void expectEnding(const childCase& c) {
  SCOPED_TRACE(c.name);
  const ending e = inChild(c.setUp);
  EXPECT_TRUE(e.signalled) << e.exitCode;
  EXPECT_EQ(e.sig, c.endsWith);
  EXPECT_EQ(e.notes, c.notes);
}

TEST(signals, namesOfTheSignalsThatEndTheProcess) {
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},  {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"},
              {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},  {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"},
              {SIGABRT, "SIGABRT"}, {SIGUSR1, "signal"}, {0, "signal"}};
  for (const auto& r : rows) EXPECT_STREQ(vxsig::name(r.sig), r.name) << r.sig;
}

// A termination signal is noted on the watching thread and then ends the process as that signal, also one
// sent to a thread started after the watch; a signal the process was started ignoring stays ignored.
TEST(signals, aTerminationSignalIsNotedAndThenEndsTheProcess) {
  const childCase cases[] = {
      {"SIGTERM to the process",
       [] {
         if (!vxsig::watchTermination(noteFromHandler)) ::_exit(3);
         ::kill(::getpid(), SIGTERM);
         waitToBeEnded();
       },
       SIGTERM, "noted SIGTERM\n"},
      {"SIGINT while another thread runs",
       [] {
         if (!vxsig::watchTermination(noteFromHandler)) ::_exit(3);
         std::thread([] { ::kill(::getpid(), SIGINT); }).join();
         waitToBeEnded();
       },
       SIGINT, "noted SIGINT\n"},
      {"SIGHUP ignored from the start, then SIGQUIT",
       [] {
         ::signal(SIGHUP, SIG_IGN);
         if (!vxsig::watchTermination(noteFromHandler)) ::_exit(3);
         ::kill(::getpid(), SIGHUP);
         ::kill(::getpid(), SIGQUIT);
         waitToBeEnded();
       },
       SIGQUIT, "noted SIGQUIT\n"},
  };
  for (const childCase& c : cases) expectEnding(c);
}

// A fatal signal is noted from its handler, then ends the process with that signal.
TEST(signals, aFatalSignalIsNotedInItsHandlerAndEndsTheProcess) {
  const childCase cases[] = {
      {"SIGSEGV",
       [] {
         vxsig::catchFatal(noteFromHandler);
         ::raise(SIGSEGV);
         ::_exit(4);
       },
       SIGSEGV, "noted SIGSEGV\n"},
      {"abort",
       [] {
         vxsig::catchFatal(noteFromHandler);
         std::abort();
       },
       SIGABRT, "noted SIGABRT\n"},
  };
  for (const childCase& c : cases) expectEnding(c);
}

// The handler's write appends, makes a missing file 0644, and goes to standard error without a path.
TEST(signals, writeFromHandlerAppendsToTheFile) {
  char folder[] = "/tmp/vxsig-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/log";
  vxsig::writeFromHandler(path.c_str(), "one\n", 4);
  vxsig::writeFromHandler(path.c_str(), "two\n", 4);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0644u & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return unsigned(mask);
      }());
  EXPECT_EQ(st.st_size, 8);
  testing::internal::CaptureStderr();
  vxsig::writeFromHandler("", "to stderr\n", 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  ::unlink(path.c_str());
  ::rmdir(folder);
}

}  // namespace
