/*
 * Forks children for programs and test bodies and turns the way each one ended into a return
 * value. runInPrivateNetwork() calls run() in its child after unshare(), so the ip command acts on
 * the new namespace.
 */
#include "tests/support/netns.h"

#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest {

bool run(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runInPrivateNetwork(const std::function<int()>& body) {
  if (::geteuid() != 0) return noNamespace;
  pid_t pid = ::fork();
  if (pid < 0) return noNamespace;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(noNamespace);
    if (!run({"ip", "link", "set", "lo", "up"})) ::_exit(noNamespace);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by a signal gives 128 plus its number, so SIGKILL (9) gives 137; a body should
  // avoid returning such values itself.
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

}  // namespace vxtest
