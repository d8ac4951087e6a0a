#include "platform/win/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

vxproc::Request shell(const std::string& script) {
  // The tests use the system's sh as an outside program that can do anything; the layer itself never runs a
  // shell on its own.
  vxproc::Request how;
  how.program = "/bin/sh";
  how.args = {"-c", script};
  how.captureOutput = true;
  return how;
}

TEST(process, argvReachesTheProgramUnchanged) {
  vxproc::Request how;
  how.program = "/bin/echo";
  how.args = {"a b", "$HOME", ";", "`x`"};
  how.captureOutput = true;
  vxproc::Result r = vxproc::run(how, 5000);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "a b $HOME ; `x`\n");
}

TEST(process, exitCodesSignalsAndStartFailures) {
  struct {
    const char* script;
    int exitCode;
    int signal;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -TERM $$", -1, 15}};
  for (const auto& c : cases) {
    vxproc::Result r = vxproc::run(shell(c.script), 5000);
    EXPECT_TRUE(r.started) << c.script;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(r.signal, c.signal) << c.script;
  }
  vxproc::Request missing;
  missing.program = "/nonexistent/program";
  vxproc::Result r = vxproc::run(missing, 5000);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOENT);
}

TEST(process, stdinIsNullOrTheGivenBytes) {
  vxproc::Result r = vxproc::run(shell("cat; echo end"), 5000);
  EXPECT_EQ(r.output, "end\n");
  vxproc::Request how = shell("wc -c");
  how.giveInput = true;
  how.input = std::string(200000, 'x');  // more than a pipe holds
  r = vxproc::run(how, 5000);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(std::stoi(r.output), 200000);
}

TEST(process, onlyTheStandardDescriptorsAreInherited) {
  int fd = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 3);
  vxproc::Result r = vxproc::run(shell("ls /proc/self/fd | sort -n | tr '\\n' ' '"), 5000);
  ::close(fd);
  // 0, 1, 2 and the descriptor ls opens for the listing itself.
  EXPECT_EQ(r.output, "0 1 2 3 ");
}

// A descriptor the caller shares is the child's 3 (whatever its number here), and the only one beyond 0-2.
TEST(process, aSharedDescriptorIsTheChildsThree) {
  char path[] = "/tmp/vxproc-shared-XXXXXX";
  const int file = ::mkostemp(path, O_CLOEXEC);
  ASSERT_GE(file, 0);
  ::unlink(path);
  ASSERT_EQ(::write(file, "shared", 6), 6);
  const int other = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  for (bool endWithParent : {false, true}) {
    SCOPED_TRACE(endWithParent ? "ended with its parent" : "spawned");
    vxproc::Request how = shell("cat /dev/fd/3; echo; ls /proc/self/fd | sort -n | tr '\\n' ' '");
    how.shareFd = file;
    how.endWithParent = endWithParent;
    vxproc::Result r = vxproc::run(how, 5000);
    EXPECT_TRUE(r.succeeded());
    // ls's own listing takes 4.
    EXPECT_EQ(r.output, "shared\n0 1 2 3 4 ");
  }
  ::close(other);
  ::close(file);
}

TEST(process, workingFolderAndEnvironment) {
  vxproc::Request how = shell("pwd; echo $VX_PROCESS_TEST");
  how.workDir = "/tmp";
  how.extraEnv = {"VX_PROCESS_TEST=yes"};
  EXPECT_EQ(vxproc::run(how, 5000).output, "/tmp\nyes\n");
  EXPECT_EQ(vxproc::run(shell("pwd"), 5000).output, "/\n");
}

TEST(process, aWaitPastItsBoundKillsAndReapsWhilePumping) {
  int pumped = 0;
  vxproc::Result r = vxproc::run(shell("sleep 30"), 200, [&] { ++pumped; });
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_GT(pumped, 0);
  EXPECT_FALSE(r.succeeded());
}

TEST(process, outputBeyondTheLimitIsDroppedWithoutBlockingTheChild) {
  vxproc::Request how = shell("head -c 300000 /dev/zero");
  how.outputLimit = 1000;
  vxproc::Result r = vxproc::run(how, 5000);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output.size(), 1000u);
}

TEST(process, theDoubleRecordsAndPlaysScriptedExits) {
  struct scripted : vxproc::ProcessDouble {
    vxproc::Result answer(const vxproc::Request& how) override {
      vxproc::Result r;
      r.started = true;
      r.exitCode = how.args.empty() ? 0 : 7;
      r.output = "scripted";
      return r;
    }
  } fake;
  vxproc::setDouble(&fake);
  vxproc::Request how;
  how.program = "/usr/bin/anything";
  how.args = {"x"};
  vxproc::Result r = vxproc::run(how, 1000);
  vxproc::setDouble(nullptr);
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].how.program, "/usr/bin/anything");
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.output, "scripted");
}

}  // namespace

namespace {

// The conversation of a talking child: both pipes stay open until the caller closes them, a write to a child that
// has gone fails instead of ending the test program, and the child is reaped all the same.
TEST(process, aConversationKeepsBothPipesUntilTheCallerClosesThem) {
  vxproc::Request how;
  how.program = "/bin/sh";
  how.args = {"-c", "read line; echo \"got $line\"; read again; echo \"then $again\" >&2"};
  how.talk = true;
  vxproc::Child c;
  ASSERT_TRUE(vxproc::start(how, c));
  ASSERT_GE(c.inputFd, 0);
  ASSERT_GE(c.outputFd, 0);
  ASSERT_TRUE(vxproc::writeAll(c.inputFd, "one\n", 4));
  char buffer[64] = {};
  std::string got;
  while (got.find('\n') == std::string::npos) {
    long n = vxproc::readSome(c.outputFd, buffer, sizeof buffer, 5000);
    ASSERT_GT(n, 0);
    got.append(buffer, std::size_t(n));
  }
  EXPECT_EQ(got, "got one\n");
  EXPECT_EQ(vxproc::readSome(c.outputFd, buffer, sizeof buffer, 20), -2);  // nothing more yet
  ASSERT_TRUE(vxproc::writeAll(c.inputFd, "two\n", 4));
  got.clear();
  for (long n; (n = vxproc::readSome(c.outputFd, buffer, sizeof buffer, 5000)) > 0;) got.append(buffer, std::size_t(n));
  EXPECT_EQ(got, "then two\n");  // stderr comes on the same pipe; then the end of the output
  vxproc::Result r;
  vxproc::wait(c, 5000, r);
  EXPECT_TRUE(r.succeeded());
  // The child is gone: writing fails quietly.
  EXPECT_FALSE(vxproc::writeAll(c.inputFd, "three\n", 6));
  vxproc::closeFd(c.inputFd);
  vxproc::closeFd(c.outputFd);
}

}  // namespace

namespace {

// What the process knows of itself: its id, its program, whether a terminal is on its input, and the
// environment its children inherit.
TEST(thisProcess, idProgramInputAndEnvironment) {
  EXPECT_EQ(vxproc::currentId(), int(::getpid()));
  const std::string program = vxproc::programPath();
  EXPECT_EQ(program.substr(program.rfind('/') + 1), "test_platform") << program;

  const int saved = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ::dup2(null, STDIN_FILENO);
  EXPECT_FALSE(vxproc::inputIsTerminal());
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ::dup2(terminal, STDIN_FILENO);
  EXPECT_TRUE(vxproc::inputIsTerminal());
  ::close(terminal);
  ::close(master);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(null);

  ASSERT_TRUE(vxproc::setEnvironment("VXTEST_INHERITED", "from the parent"));
  vxproc::Result r = vxproc::run(shell("printf %s \"${VXTEST_INHERITED-unset}\""), 5000);
  EXPECT_EQ(r.output, "from the parent");
  ASSERT_TRUE(vxproc::setEnvironment("VXTEST_INHERITED", nullptr));
  r = vxproc::run(shell("printf %s \"${VXTEST_INHERITED-unset}\""), 5000);
  EXPECT_EQ(r.output, "unset");
  EXPECT_FALSE(vxproc::setEnvironment("", "x"));
}

}  // namespace
