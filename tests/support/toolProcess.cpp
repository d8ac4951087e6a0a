/*
 * Finds programs by their place beside the running test, starts one with its output on a pipe, and
 * collects its exit. Once wait() has collected it, reaped_ keeps the destructor from signalling a
 * process id that may since belong to another process.
 */
#include "tests/support/toolProcess.h"

#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vxtest {

std::string buildFolder() {
  char exe[4096];
  // readlink adds no terminating zero, so n sets the length. "/b/tests/t" is then cut to
  // "/b/tests" and "/b/".
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/'));      // <build>/tests
  return path.substr(0, path.rfind('/') + 1);  // <build>/
}

std::string toolPath(const std::string& name) {
  const std::string build = buildFolder();
  if (build.empty()) return {};
  const std::string path = build + "tools/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::string helperPath(const std::string& name) {
  const std::string build = buildFolder();
  if (build.empty()) return {};
  const std::string path = build + "tests/helpers/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::string readLine(int fd) {
  std::string out;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') out += c;
  return out;
}

ToolProcess::ToolProcess(std::vector<std::string> argv) {
  int out[2];
  if (argv.empty() || ::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // execv needs a null pointer after the last argument. If it fails, the child exits with 127,
    // which wait() returns.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  fd_ = out[0];
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
}

int ToolProcess::wait(int ms, const std::function<void()>& meanwhile) {
  if (pid_ <= 0 || reaped_) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    if (meanwhile) meanwhile();
    // The look comes before the time check, so even ms 0 looks once. After a timeout wait() can be
    // called again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vxtest
