#include "platform/win/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vxproc {

namespace {

std::mutex g_doubleLock;
ProcessDouble* g_double = nullptr;

ProcessDouble* currentDouble() {
  std::lock_guard<std::mutex> hold(g_doubleLock);
  return g_double;
}

void drain(Child& c) {
  if (c.outputFd < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(c.outputFd, buffer, sizeof buffer);
    if (n > 0) {
      std::size_t keep = c.output.size() < c.outputLimit ? std::min(std::size_t(n), c.outputLimit - c.output.size())
                                                         : 0;
      c.output.append(buffer, keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      ::close(c.outputFd);
      c.outputFd = -1;
    }
    return;
  }
}

void feed(Child& c) {
  while (c.inputFd >= 0 && c.inputWritten < c.pendingInput.size()) {
    ssize_t n = ::write(c.inputFd, c.pendingInput.data() + c.inputWritten, c.pendingInput.size() - c.inputWritten);
    if (n > 0) {
      c.inputWritten += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;  // the child closed its stdin
  }
  if (c.inputFd >= 0) {
    ::close(c.inputFd);
    c.inputFd = -1;
  }
}

void finish(Child& c, int status, Result& out) {
  if (!c.talking) drain(c);
  if (c.outputFd >= 0) ::close(c.outputFd);
  if (c.inputFd >= 0) ::close(c.inputFd);
  c.outputFd = c.inputFd = -1;
  out.started = true;
  if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  out.output = std::move(c.output);
  c.output.clear();
  c.pid = -1;
}

// posix_spawn cannot set the parent-death signal: fork and exec by hand, with only async-signal-safe calls in
// the child. The exec's failure comes back over a close-on-exec pipe, as posix_spawn reports it.
int forkExec(pid_t& pid, const Request& how, int stdinFd, int outputFd, char** argv, char** envp) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const char* workDir = how.workDir.empty() ? "/" : how.workDir.c_str();
  pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (pid == 0) {
    auto fail = [&](int e) {
      while (::write(report[1], &e, sizeof e) < 0 && errno == EINTR) {
      }
      ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);  // the parent went before the signal was in place
    const int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) fail(errno);
    if (outputFd >= 0 && (::dup2(outputFd, 1) < 0 || ::dup2(outputFd, 2) < 0)) fail(errno);
    // The shared descriptor becomes 3; the report pipe moves out of its way first.
    int first = 3;
    if (how.shareFd >= 0) {
      if (report[1] == 3) {
        const int moved = ::fcntl(3, F_DUPFD_CLOEXEC, 4);
        if (moved < 0) fail(errno);
        report[1] = moved;
      }
      if (how.shareFd != 3 && ::dup2(how.shareFd, 3) < 0) fail(errno);
      if (::fcntl(3, F_SETFD, 0) != 0) fail(errno);
      first = 4;
    }
    // Whatever else the console has open stays out of the child (the report pipe closes with the exec).
    if (::close_range(unsigned(first), ~0u, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = first; fd < 65536; ++fd)
        if (fd != report[1]) ::close(fd);
    if (::chdir(workDir) != 0) fail(errno);
    // SIGTERM ends it (the stop and the parent-death signal) even where the console was started ignoring it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigaction(SIGTERM, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(how.program.c_str(), argv, envp);
    fail(errno);
  }
  ::close(report[1]);
  int e = 0;
  ssize_t n;
  while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == sizeof e) {  // the exec failed: the child is gone already
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return e;
  }
  return 0;
}

// Under a double, the request is recorded and the child is a fake one that answers what the double says.
void record(ProcessDouble* d, const Request& how, Child& out) {
  std::lock_guard<std::mutex> hold(g_doubleLock);
  d->requests.push_back({how});
  out.fake = true;
  out.fakeIndex = d->requests.size() - 1;
  out.pid = 0;
}

std::vector<char*> argvOf(const Request& how) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(how.program.c_str()));
  for (const std::string& a : how.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The console's environment and the request's additions.
std::vector<char*> environmentOf(const Request& how) {
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) envp.push_back(*e);
  for (const std::string& e : how.extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  return envp;
}

// posix_spawn: stdin from stdinFd or /dev/null, stdout and stderr into outputFd when there is one, the shared
// descriptor as 3, nothing else open, in the work folder, SIGPIPE at its default and no signal blocked.
int spawn(pid_t& pid, const Request& how, int stdinFd, int outputFd, char** argv, char** envp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  }
  // The shared descriptor becomes the child's 3 (from a copy above it: a dup2 onto itself may keep its
  // close-on-exec flag).
  int shared = -1;
  if (how.shareFd >= 0) {
    shared = ::fcntl(how.shareFd, F_DUPFD_CLOEXEC, 10);
    if (shared < 0) {
      const int e = errno;
      posix_spawn_file_actions_destroy(&actions);
      return e;
    }
    posix_spawn_file_actions_adddup2(&actions, shared, 3);
  }
  // Whatever else the console has open (sockets, pipes, the hive's locks) stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, shared >= 0 ? 4 : 3);
  posix_spawn_file_actions_addchdir_np(&actions, how.workDir.empty() ? "/" : how.workDir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int r = posix_spawn(&pid, how.program.c_str(), &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (shared >= 0) ::close(shared);
  return r;
}

// The console's ends of the pipes go to the child's record: a talking child's as they are; otherwise they are
// made non-blocking, and the input to give is written as far as the pipe takes it now.
void takeEnds(const Request& how, pid_t pid, int outputFd, int inputFd, Child& out) {
  out.pid = pid;
  if (how.talk) {
    out.talking = true;
    out.outputFd = outputFd;
    out.inputFd = inputFd;
    return;
  }
  out.outputFd = outputFd;
  out.outputLimit = how.outputLimit;
  if (out.outputFd >= 0) ::fcntl(out.outputFd, F_SETFL, ::fcntl(out.outputFd, F_GETFL) | O_NONBLOCK);
  if (how.giveInput) {
    out.inputFd = inputFd;
    ::fcntl(out.inputFd, F_SETFL, ::fcntl(out.inputFd, F_GETFL) | O_NONBLOCK);
    out.pendingInput = how.input;
    feed(out);
  }
}

}  // namespace

void setDouble(ProcessDouble* d) {
  std::lock_guard<std::mutex> hold(g_doubleLock);
  g_double = d;
}

void ignoreSigpipe() { ::signal(SIGPIPE, SIG_IGN); }

int currentId() { return int(::getpid()); }

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

std::string programPath() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  return std::string(exe, static_cast<std::size_t>(n));
}

bool setEnvironment(const std::string& name, const char* value) {
  return (value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str())) == 0;
}

bool start(const Request& how, Child& out, int* error) {
  out = Child();
  if (ProcessDouble* d = currentDouble()) {
    record(d, how, out);
    return true;
  }
  // The console writes to a child that may be gone by then: that must fail the write, not end the console.
  if (how.talk) ignoreSigpipe();
  int outPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
  auto fail = [&](int e) {
    for (int fd : {outPipe[0], outPipe[1], inPipe[0], inPipe[1]})
      if (fd >= 0) ::close(fd);
    if (error) *error = e;
    return false;
  };
  const bool captureOutput = how.captureOutput || how.talk, giveInput = how.giveInput || how.talk;
  if (captureOutput && ::pipe2(outPipe, O_CLOEXEC) != 0) return fail(errno);
  if (giveInput && ::pipe2(inPipe, O_CLOEXEC) != 0) return fail(errno);

  std::vector<char*> argv = argvOf(how);
  std::vector<char*> envp = environmentOf(how);
  const int stdinFd = giveInput ? inPipe[0] : -1, outputFd = captureOutput ? outPipe[1] : -1;
  pid_t pid = -1;
  int r = how.endWithParent ? forkExec(pid, how, stdinFd, outputFd, argv.data(), envp.data())
                            : spawn(pid, how, stdinFd, outputFd, argv.data(), envp.data());
  if (r != 0) return fail(r);

  if (outPipe[1] >= 0) ::close(outPipe[1]);
  if (inPipe[0] >= 0) ::close(inPipe[0]);
  takeEnds(how, pid, outPipe[0], inPipe[1], out);
  return true;
}

bool poll(Child& c, Result& out) {
  if (c.pid < 0) return true;
  if (c.fake) {
    ProcessDouble* d = currentDouble();
    Request how;
    if (d) {
      std::lock_guard<std::mutex> hold(g_doubleLock);
      how = d->requests[c.fakeIndex].how;
    }
    out = d ? d->answer(how) : Result();
    c.pid = -1;
    return true;
  }
  if (!c.talking) {
    feed(c);
    drain(c);
  }
  int status = 0;
  pid_t r = ::waitpid(c.pid, &status, WNOHANG);
  if (r == c.pid) {
    finish(c, status, out);
    return true;
  }
  if (r < 0 && errno == ECHILD) {  // reaped elsewhere: nothing more to learn
    out.started = true;
    c.pid = -1;
    return true;
  }
  return false;
}

void kill(Child& c, Result& out) {
  if (c.pid < 0) return;
  if (c.fake) {
    poll(c, out);
    return;
  }
  ::kill(c.pid, SIGKILL);
  int status = 0;
  while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  finish(c, status, out);
}

void wait(Child& c, int timeoutMs, Result& out, const Pump& idle) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (poll(c, out)) return;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
      kill(c, out);
      out.timedOut = true;
      return;
    }
    if (idle) idle();
    struct pollfd p[2];
    int n = 0;
    if (!c.talking && c.outputFd >= 0) p[n++] = {c.outputFd, POLLIN, 0};
    if (!c.talking && c.inputFd >= 0) p[n++] = {c.inputFd, POLLOUT, 0};
    if (n) {
      ::poll(p, nfds_t(n), 10);
    } else {
      ::usleep(5000);
    }
  }
}

long readSome(int fd, void* data, std::size_t size, int timeoutMs) {
  if (fd < 0) return -1;
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return -1;
  if (ready == 0) return -2;
  ssize_t n;
  while ((n = ::read(fd, data, size)) < 0 && errno == EINTR) {
  }
  return n < 0 ? -1 : long(n);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A pipe whose reader has gone would raise SIGPIPE: ignored process-wide, the write fails with EPIPE.
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

Result run(const Request& how, int timeoutMs, const Pump& idle) {
  Result out;
  Child c;
  int error = 0;
  if (!start(how, c, &error)) {
    out.error = error;
    return out;
  }
  wait(c, timeoutMs, out, idle);
  return out;
}

}  // namespace vxproc
