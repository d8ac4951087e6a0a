/*
 * Checks two ways of running the four services, both seen through the same query, start and stop
 * calls. SystemctlServices is tested against a double that stands in for the external program, so
 * these tests compare the exact arguments sent and the way that answers and exit codes become
 * states and errors. ServiceSupervisor is tested with real shell scripts as children that report
 * themselves by printing "ready", so its states change with time and the tests poll for them. The
 * last tests cover how children end: one by one, all together, and when the supervising process is
 * killed.
 */
#include "platform/win/services.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// systemctl played by the outside-program double: "show" answers with the scripted properties, every other
// command with the scripted exit code.
struct systemctlDouble : vxproc::ProcessDouble {
  // What "show" prints: lines of the form Name=value, as the fixture's show() builds them.
  std::string shown;
  int showExit = 0;
  int commandExit = 0;
  bool startFails = false;
  // Separate exit codes for "show" and for the other commands let a test have the state query
  // succeed while the start or stop after it fails.
  vxproc::Result answer(const vxproc::Request& how) override {
    vxproc::Result r;
    r.started = !startFails;
    r.error = startFails ? 2 : 0;
    // The test for an empty list comes first, since args[0] needs at least one element.
    const bool show = !how.args.empty() && how.args[0] == "show";
    r.exitCode = show ? showExit : commandExit;
    if (show) r.output = shown;
    return r;
  }
  // Returns the argument lists in the order of the calls, without the program path, ready to be
  // compared as a whole.
  std::vector<std::vector<std::string>> commands() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : requests) out.push_back(r.how.args);
    return out;
  }
};

class systemctlTest : public ::testing::Test {
 protected:
  // The double is registered by address as the process-wide one, so TearDown has to take it out
  // before this member is destroyed; otherwise later calls would reach a dead object.
  systemctlDouble fake;
  vxsvc::SystemctlServices services{"/usr/bin/systemctl"};
  void SetUp() override { vxproc::setDouble(&fake); }
  void TearDown() override { vxproc::setDouble(nullptr); }
  // Scripts the answer to the next queries; it stays in force until the next call of show(). A
  // main PID of 0 is what systemd reports when there is no main process.
  void show(const std::string& load, const std::string& active, const std::string& pid = "0") {
    fake.shown = "LoadState=" + load + "\nActiveState=" + active + "\nMainPID=" + pid + "\n";
  }
};

const std::vector<std::string> showDhcp = {"show", "--property=LoadState,ActiveState,MainPID", "--",
                                           "varnex-dhcp.service"};

TEST_F(systemctlTest, queryMapsTheUnitStateToTheServiceStates) {
  // The last column is the process id that the caller must see.
  struct row {
    const char* active;
    std::uint32_t state;
    std::uint32_t pid;
  } rows[] = {
      {"active", vxsvc::stateRunning, 4242},          {"reloading", vxsvc::stateRunning, 4242},
      {"activating", vxsvc::stateStartPending, 4242}, {"deactivating", vxsvc::stateStopPending, 4242},
      {"inactive", vxsvc::stateStopped, 0},           {"failed", vxsvc::stateStopped, 0},
      {"maintenance", vxsvc::stateStopped, 0},
  };
  for (const row& r : rows) {
    // Every row reports PID 4242, so the zeros expected for the stopped states show that query
    // drops the number there and does not just pass it through.
    show("loaded", r.active, "4242");
    vxsvc::Status s;
    int error = 0;
    ASSERT_TRUE(services.query("Varnex DHCP", s, &error)) << r.active;
    EXPECT_EQ(s.state, r.state) << r.active;
    EXPECT_EQ(s.processId, r.pid) << r.active;
  }
  // Always the full path of the program and the unit after "--", never a shell.
  ASSERT_FALSE(fake.requests.empty());
  EXPECT_EQ(fake.requests.back().how.program, "/usr/bin/systemctl");
  EXPECT_EQ(fake.requests.back().how.args, showDhcp);
}

TEST_F(systemctlTest, theFourServicesHaveTheirUnitsAndNoOtherNameReachesSystemctl) {
  EXPECT_EQ(vxsvc::unitOf("Varnex DHCP"), "varnex-dhcp");
  EXPECT_EQ(vxsvc::unitOf("Varnex TFTP"), "varnex-tftp");
  EXPECT_EQ(vxsvc::unitOf("Varnex HTTP"), "varnex-http");
  EXPECT_EQ(vxsvc::unitOf("Varnex HTTPS"), "varnex-https");
  // Near misses: the unit's own name, a name with a shell command attached, an empty one and one
  // in lower case. The match is exact.
  for (const char* other : {"ERROR", "varnex-dhcp", "Varnex DHCP;reboot", "", "varnex dhcp"}) {
    vxsvc::Status s;
    int error = 0;
    EXPECT_FALSE(services.query(other, s, &error)) << other;
    EXPECT_EQ(error, vxsvc::errServiceDoesNotExist) << other;
    EXPECT_FALSE(services.start(other, &error)) << other;
  }
  // Unknown names are refused before any process is asked for, so none of them can end up in a
  // command line.
  EXPECT_TRUE(fake.requests.empty());
}

TEST_F(systemctlTest, aUnitThatIsNotInstalledOrCannotBeAskedFails) {
  vxsvc::Status s;
  int error = 0;
  // systemctl succeeds here, with exit code 0, and only the LoadState tells that there is no such
  // unit.
  show("not-found", "inactive");
  EXPECT_FALSE(services.query("Varnex TFTP", s, &error));
  EXPECT_EQ(error, vxsvc::errServiceDoesNotExist);

  // Pairs of the exit code of "show" and the error the caller gets for it.
  const std::pair<int, int> exits[] = {
      {1, vxsvc::errServiceFailed}, {4, vxsvc::errAccessDenied}, {5, vxsvc::errServiceDoesNotExist}};
  for (const auto& [code, want] : exits) {
    fake.showExit = code;
    EXPECT_FALSE(services.query("Varnex TFTP", s, &error)) << code;
    EXPECT_EQ(error, want) << code;
  }

  // Clears the exit code of the loop above, so that the program failing to start is the only fault
  // left.
  fake.showExit = 0;
  fake.startFails = true;
  EXPECT_FALSE(services.query("Varnex TFTP", s, &error));
  EXPECT_EQ(error, vxsvc::errServiceNotStarted);
}

TEST_F(systemctlTest, startAndStopAskOnlyWhenTheStateAllowsIt) {
  int error = 0;
  show("loaded", "active", "10");
  EXPECT_FALSE(services.start("Varnex HTTP", &error));
  EXPECT_EQ(error, vxsvc::errAlreadyRunning);
  show("loaded", "activating", "10");
  EXPECT_FALSE(services.start("Varnex HTTP", &error));
  EXPECT_EQ(error, vxsvc::errAlreadyRunning);
  show("loaded", "inactive");
  EXPECT_FALSE(services.stop("Varnex HTTP", &error));
  EXPECT_EQ(error, vxsvc::errNotActive);
  // Up to here each call was refused on the queried state alone; neither a start nor a stop was
  // sent.
  for (const auto& args : fake.commands()) EXPECT_EQ(args[0], "show");

  fake.requests.clear();
  // The scripted state is still "inactive" from the refused stop above, which is just what a start
  // needs.
  EXPECT_TRUE(services.start("Varnex HTTP", &error));
  show("loaded", "active", "10");
  EXPECT_TRUE(services.stop("Varnex HTTP", &error));
  // Each action is a state query followed by the command itself. --no-block makes systemctl return
  // once the job is queued, so success does not mean that the service has reached its new state.
  const std::vector<std::vector<std::string>> want = {
      {"show", "--property=LoadState,ActiveState,MainPID", "--", "varnex-http.service"},
      {"start", "--no-block", "--", "varnex-http.service"},
      {"show", "--property=LoadState,ActiveState,MainPID", "--", "varnex-http.service"},
      {"stop", "--no-block", "--", "varnex-http.service"},
  };
  EXPECT_EQ(fake.commands(), want);

  // A refused start: systemctl's own failure is the caller's error.
  show("loaded", "inactive");
  fake.commandExit = 4;
  EXPECT_FALSE(services.start("Varnex HTTP", &error));
  EXPECT_EQ(error, vxsvc::errAccessDenied);
}

TEST_F(systemctlTest, theRightsTestHasBothAnswers) {
  // The probe replaces the real test of rights, so both answers can be had whichever user runs the
  // tests; without one the answer is whether the effective user is root.
  services.rightsProbe = [] { return false; };
  EXPECT_FALSE(services.canAdminister());
  services.rightsProbe = [] { return true; };
  EXPECT_TRUE(services.canAdminister());
  services.rightsProbe = nullptr;
  EXPECT_EQ(services.canAdminister(), ::geteuid() == 0);
}

TEST(services, withoutABackendNothingIsInstalled) {
  vxsvc::install(nullptr);
  vxsvc::Status s;
  int error = 0;
  // With no backend installed, current() still returns an object that can be called: it answers
  // the question of rights and reports each service asked for here as not existing.
  EXPECT_EQ(vxsvc::current().canAdminister(), ::geteuid() == 0);
  EXPECT_FALSE(vxsvc::current().query("Varnex DHCP", s, &error));
  EXPECT_EQ(error, vxsvc::errServiceDoesNotExist);
  EXPECT_FALSE(vxsvc::current().start("Varnex DHCP", &error));
}

// ---------------------------------------------------------------- supervisor

vxproc::Request script(const std::string& text) {
  // Wraps the text as "sh -c text", so that a few words of shell can play a service.
  vxproc::Request how;
  how.program = "/bin/sh";
  how.args = {"-c", text};
  return how;
}

// Gives 0 when the query fails, so that a failed query is not taken for one of the service states.
std::uint32_t stateOf(vxsvc::ServiceSupervisor& s, const char* name) {
  vxsvc::Status st;
  return s.query(name, st, nullptr) ? st.state : 0;
}

// Polls every 10 ms, at most 6000 times, which makes about a minute before it gives up. A state
// that lasts less than one interval can be missed, so wait for states that stay.
bool waitFor(vxsvc::ServiceSupervisor& s, const char* name, std::uint32_t state) {
  for (int i = 0; i < 6000; ++i) {
    if (stateOf(s, name) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ServiceSupervisor, startReadyStopAndTheRefusalsOfTheServiceManager) {
  vxsvc::ServiceSupervisor s;
  // Ready only when told: start pending until then.
  s.add("Varnex DHCP", script("read line; echo ready; exec sleep 30"));
  // exec puts sleep in the shell's place, so the signal that stops the service reaches the process
  // the supervisor started and no second process is left over.
  s.add("Varnex TFTP", script("echo ready; exec sleep 30"));
  int error = 0;
  EXPECT_EQ(stateOf(s, "Varnex DHCP"), vxsvc::stateStopped);
  EXPECT_FALSE(s.stop("Varnex DHCP", &error));
  EXPECT_EQ(error, vxsvc::errNotActive);

  ASSERT_TRUE(s.start("Varnex TFTP", &error));
  ASSERT_TRUE(waitFor(s, "Varnex TFTP", vxsvc::stateRunning));
  vxsvc::Status st;
  ASSERT_TRUE(s.query("Varnex TFTP", st, &error));
  EXPECT_GT(st.processId, 0u);
  EXPECT_FALSE(s.start("Varnex TFTP", &error));
  EXPECT_EQ(error, vxsvc::errAlreadyRunning);

  ASSERT_TRUE(s.stop("Varnex TFTP", &error));
  // stop() only asks; the end of the process comes later, hence the wait.
  EXPECT_TRUE(waitFor(s, "Varnex TFTP", vxsvc::stateStopped));
  EXPECT_FALSE(s.stop("Varnex TFTP", &error));
  EXPECT_EQ(error, vxsvc::errNotActive);
  // Started again, it is a new process.
  ASSERT_TRUE(s.start("Varnex TFTP", &error));
  ASSERT_TRUE(waitFor(s, "Varnex TFTP", vxsvc::stateRunning));
  vxsvc::Status again;
  ASSERT_TRUE(s.query("Varnex TFTP", again, &error));
  EXPECT_NE(again.processId, st.processId);

  // stdin is /dev/null: "read" ends at once, so the DHCP stand-in gets ready too, after a pending phase.
  ASSERT_TRUE(s.start("Varnex DHCP", &error));
  EXPECT_TRUE(waitFor(s, "Varnex DHCP", vxsvc::stateRunning));

  // The name is one of the four known services, but it was not added to this supervisor, and only
  // added ones exist for it.
  EXPECT_FALSE(s.query("Varnex HTTP", st, &error));
  EXPECT_EQ(error, vxsvc::errServiceDoesNotExist);
}

TEST(ServiceSupervisor, aProgramThatEndsOrCannotStartIsStoppedAndOneThatIgnoresTermIsKilled) {
  vxsvc::ServiceSupervisor s;
  // Keeps the wait for the script that ignores SIGTERM short: after 200 ms the supervisor stops
  // waiting and kills it.
  s.stopTimeoutMs = 200;
  s.add("Varnex HTTP", script("exit 3"));
  // Built on the spot by a lambda that is called at once, since script() would run the shell,
  // which does start, and this case needs a program that cannot.
  s.add("Varnex HTTPS", [] {
    vxproc::Request how;
    how.program = "/nonexistent/vxsim_service";
    return how;
  }());
  // An ignored signal stays ignored in child processes, so the sleeps inside the loop do not react
  // to SIGTERM either, and the loop has no end of its own.
  s.add("Varnex TFTP", script("trap '' TERM; echo ready; while :; do sleep 1; done"));
  int error = 0;
  // The start succeeds because the shell could be run; that it exits without "ready" shows only
  // afterwards, as the stopped state.
  ASSERT_TRUE(s.start("Varnex HTTP", &error));
  EXPECT_TRUE(waitFor(s, "Varnex HTTP", vxsvc::stateStopped));
  EXPECT_FALSE(s.start("Varnex HTTPS", &error));
  EXPECT_EQ(error, vxsvc::errServiceNotStarted);

  ASSERT_TRUE(s.start("Varnex TFTP", &error));
  ASSERT_TRUE(waitFor(s, "Varnex TFTP", vxsvc::stateRunning));
  ASSERT_TRUE(s.stop("Varnex TFTP", &error));
  // Directly after stop() the script is still alive, so the service is on its way to stopped but
  // not there.
  EXPECT_EQ(stateOf(s, "Varnex TFTP"), vxsvc::stateStopPending);
  EXPECT_TRUE(waitFor(s, "Varnex TFTP", vxsvc::stateStopped));
}

TEST(ServiceSupervisor, startAllWaitsForEveryServiceAndTheSupervisorStopsThemWhenItGoes) {
  // Declared outside the block, so that the process can be looked for after the supervisor is
  // destroyed.
  int pid = 0;
  {
    vxsvc::ServiceSupervisor s;
    s.add("Varnex TFTP", script("echo ready; exec sleep 30"));
    s.add("Varnex HTTP", script("sleep 0.1; echo ready; exec sleep 30"));
    // Both must be running when this returns, also the one that says "ready" a tenth of a second
    // late; the argument is the longest wait in milliseconds.
    EXPECT_TRUE(s.startAll(60000));
    EXPECT_EQ(stateOf(s, "Varnex TFTP"), vxsvc::stateRunning);
    EXPECT_EQ(stateOf(s, "Varnex HTTP"), vxsvc::stateRunning);
    vxsvc::Status st;
    ASSERT_TRUE(s.query("Varnex HTTP", st, nullptr));
    pid = int(st.processId);
    s.administrator = false;
    EXPECT_FALSE(s.canAdminister());
  }
  // Signal 0 sends nothing and only asks whether the process exists. A child that had ended but
  // was not waited for would still count as existing, so this also shows that it was reaped.
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: no such process any more
}

TEST(ServiceSupervisor, stopAllAsksEveryChildBeforeItWaitsForAny) {
  // The first service ends only after the second got its SIGTERM: stopping one after another would keep the
  // first to the end of its (long) stop time-out and kill it.
  char folder[] = "/tmp/vxsvc-stop-XXXXXX";
  // mkdtemp writes the generated name over the X's, which is why the path is a writable array and
  // not a string constant.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  {
    vxsvc::ServiceSupervisor s;
    // Two minutes, so that the first script is not killed before the second has had its turn.
    s.stopTimeoutMs = 120000;
    // Ignores SIGTERM and waits for the file "termed", which the other script makes when it gets
    // its own SIGTERM. "first-ended" is written only if this script runs to its end.
    s.add("Varnex DHCP", script("trap '' TERM; echo ready; while [ ! -e " + dir + "/termed ]; do sleep 0.02; done; " +
                                "touch " + dir + "/first-ended"));
    s.add("Varnex TFTP",
          script("trap 'touch " + dir + "/termed; exit 0' TERM; echo ready; while :; do sleep 0.02; done"));
    ASSERT_TRUE(s.startAll(60000));
    s.stopAll();
    EXPECT_EQ(stateOf(s, "Varnex DHCP"), vxsvc::stateStopped);
    EXPECT_EQ(stateOf(s, "Varnex TFTP"), vxsvc::stateStopped);
  }
  // The stopped state alone would also follow a kill; this file proves that the first script ended
  // by itself.
  EXPECT_TRUE(std::filesystem::exists(dir + "/first-ended"));
  std::filesystem::remove_all(dir);
}

TEST(ServiceSupervisor, aServiceEndsWithTheProcessThatSupervisesItEvenWhenThatIsKilled) {
  // This test process adopts what its children leave behind, so that it sees how the service ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Carries the service's process id from the forked console back to the test.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t console = ::fork();
  ASSERT_GE(console, 0);
  // The child must not leave this block, or it would go on running the test program a second time:
  // it either exits with _exit or pauses until it is killed.
  if (console == 0) {
    ::close(report[0]);
    ::signal(SIGTERM, SIG_IGN);  // as a console started in the background of a script may be
    vxsvc::ServiceSupervisor s;
    s.add("Varnex HTTP", script("echo ready; exec sleep 600"));
    vxsvc::Status st;
    const bool ready = s.startAll(60000) && s.query("Varnex HTTP", st, nullptr);
    // -1 reports that the service did not get ready; the test then fails on its check for a
    // positive id and does not wait for nothing.
    const int pid = ready ? int(st.processId) : -1;
    if (::write(report[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(report[1]);
  int service = -1;
  // The parent closed its own writing end first, so if the console dies early this read sees the
  // end of the pipe and does not block for good.
  ASSERT_EQ(::read(report[0], &service, sizeof service), ssize_t(sizeof service));
  ::close(report[0]);
  ASSERT_GT(service, 0);
  ::kill(console, SIGKILL);
  // SIGKILL leaves the console no chance to run a destructor, so whatever ends the service now
  // cannot be the supervisor's own clean-up. Once the console is gone, the service belongs to this
  // process and can be waited for.
  ASSERT_EQ(::waitpid(console, nullptr, 0), console);

  int status = 0;
  pid_t ended = 0;
  // With WNOHANG, waitpid gives 0 as long as the service runs; the loop allows it about a minute
  // to end.
  for (int i = 0; i < 6000 && ended == 0; ++i) {
    ended = ::waitpid(service, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Ends the service by force if it is still running, so that a failing test does not leave it
  // behind for its ten minutes.
  if (ended == 0) {
    ::kill(service, SIGKILL);
    ::waitpid(service, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(ended, service) << "the service outlived its supervisor";
  // The console ignored SIGTERM, and an ignored signal is inherited through fork and exec. That
  // the service died of SIGTERM shows that the default handling was restored for it.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

}  // namespace
