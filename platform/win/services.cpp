/*
 * Answers service queries and start and stop requests through one replaceable backend, held in a
 * process-wide pointer that begins at a backend knowing no service. The systemd backend turns each
 * request into a systemctl run and reads the state from its text output. The supervisor keeps
 * child processes and works out the state from the pid, the printed output and the time a stop was
 * asked. Both look at the current state before a start or stop and refuse a request that does not
 * fit it. The supervisor has no thread of its own, so its units move on only when a call refreshes
 * them.
 */
#include "platform/win/services.h"

#include <algorithm>
#include <chrono>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vxsvc {

namespace {

// No service is installed; the rights are still the administrator's, as the systemd backend has them.
struct noServices : Backend {
  bool canAdminister() override { return ::geteuid() == 0; }
  bool query(std::string_view, Status& out, int* error) override {
    out = Status{};
    if (error) *error = errServiceDoesNotExist;
    return false;
  }
  bool start(std::string_view, int* error) override {
    if (error) *error = errServiceDoesNotExist;
    return false;
  }
  bool stop(std::string_view, int* error) override {
    if (error) *error = errServiceDoesNotExist;
    return false;
  }
};

noServices g_none;
Backend* g_current = &g_none;

// Steady time, so a change of the wall clock neither shortens nor stretches the stop and start
// deadlines built from it.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A caller that needs only the yes or no passes null, as startAll and stopAll do.
void setError(int* error, int value) {
  if (error) *error = value;
}

}  // namespace

// The match is exact and case-sensitive: "Varnex DHCP" gives "varnex-dhcp", "varnex dhcp" gives an
// empty string. Callers must test for empty before they append ".service".
std::string unitOf(std::string_view serviceName) {
  static const std::pair<std::string_view, const char*> units[] = {
      {"Varnex DHCP", "varnex-dhcp"},
      {"Varnex TFTP", "varnex-tftp"},
      {"Varnex HTTP", "varnex-http"},
      {"Varnex HTTPS", "varnex-https"},
  };
  for (const auto& [name, unit] : units)
    if (name == serviceName) return unit;
  return "";
}

Backend& current() { return *g_current; }

// The pointer is not owned, so a backend must be uninstalled before it is destroyed. Null becomes
// g_none, which lets current() dereference without a test.
void install(Backend* b) { g_current = b ? b : &g_none; }

// ---------------------------------------------------------------- systemd

SystemctlServices::SystemctlServices() {
  struct stat st {};
  program_ = ::stat("/usr/bin/systemctl", &st) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

bool SystemctlServices::canAdminister() { return rightsProbe ? rightsProbe() : ::geteuid() == 0; }

// The result is judged in order: not started, timed out, then the exit code, which means something
// only for a program that ran to its end. *output is assigned before these tests, so it is
// replaced on failure too.
bool SystemctlServices::run(const std::vector<std::string>& args, std::string* output, int* error) {
  vxproc::Request how;
  how.program = program_;
  how.args = args;
  how.captureOutput = output != nullptr;
  how.outputLimit = 64 * 1024;
  // Plain output: no pager, no colours, no questions.
  how.extraEnv = {"SYSTEMD_PAGER=", "SYSTEMD_COLORS=0", "LC_ALL=C"};
  const vxproc::Result r = vxproc::run(how, timeoutMs, idle);
  if (output) *output = r.output;
  if (!r.started) {
    setError(error, errServiceNotStarted);
    return false;
  }
  if (r.timedOut) {
    setError(error, errServiceRequestTimeout);
    return false;
  }
  if (!r.succeeded()) {
    // systemctl follows the LSB exit codes: 4 insufficient privileges, 5 no such unit.
    setError(error, r.exitCode == 4 ? errAccessDenied : r.exitCode == 5 ? errServiceDoesNotExist : errServiceFailed);
    return false;
  }
  return true;
}

bool SystemctlServices::query(std::string_view serviceName, Status& out, int* error) {
  out = Status{};
  const std::string unit = unitOf(serviceName);
  if (unit.empty()) {
    setError(error, errServiceDoesNotExist);
    return false;
  }
  std::string text;
  // The "--" ends the options, so the unit name can only be read as a name. Output such as
  // "LoadState=loaded", "ActiveState=active", "MainPID=812" on three lines becomes stateRunning
  // with process 812.
  if (!run({"show", "--property=LoadState,ActiveState,MainPID", "--", unit + ".service"}, &text, error)) return false;
  std::string load, active;
  std::uint32_t pid = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline still counts; at then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "LoadState") load = value;
    if (key == "ActiveState") active = value;
    if (key == "MainPID") {
      std::uint64_t n = 0;
      bool digits = !value.empty();
      for (char c : value) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) n = n * 10 + std::uint64_t(c - '0');
        // Tested after each digit, so n is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow 64 bits. Once false, digits stays false: "4294967296" or "12a" gives
        // process 0.
        if (n > 0xFFFFFFFFu) digits = false;
      }
      pid = digits ? std::uint32_t(n) : 0;
    }
  }
  // systemctl show also succeeds for a unit that is not there and reports it as "not-found", so
  // the exit code alone does not tell. No LoadState line at all means the answer could not be
  // read, which is a failure and not a missing service.
  if (load != "loaded") {
    setError(error, load.empty() ? errServiceFailed : errServiceDoesNotExist);
    return false;
  }
  if (active == "active" || active == "reloading") out.state = stateRunning;
  else if (active == "activating") out.state = stateStartPending;
  else if (active == "deactivating") out.state = stateStopPending;
  else out.state = stateStopped;  // inactive, failed, or what a later systemd may add
  out.processId = out.state == stateStopped ? 0 : pid;
  return true;
}

bool SystemctlServices::start(std::string_view serviceName, int* error) {
  Status now;
  if (!query(serviceName, now, error)) return false;
  // Start pending and stop pending are refused as well, so a restart has to wait until the state
  // reads stopped.
  if (now.state != stateStopped) {
    setError(error, errAlreadyRunning);
    return false;
  }
  // --no-block: the start is asked for and the caller watches the state, as with the service control manager.
  return run({"start", "--no-block", "--", unitOf(serviceName) + ".service"}, nullptr, error);
}

bool SystemctlServices::stop(std::string_view serviceName, int* error) {
  Status now;
  if (!query(serviceName, now, error)) return false;
  if (now.state == stateStopped) {
    setError(error, errNotActive);
    return false;
  }
  // unitOf cannot be empty here, because query has already turned away unknown names.
  return run({"stop", "--no-block", "--", unitOf(serviceName) + ".service"}, nullptr, error);
}

// ---------------------------------------------------------------- supervisor

ServiceSupervisor::~ServiceSupervisor() { stopAll(); }

// Readiness is read from the captured output, so capture is forced on whatever the caller set. A
// name added again keeps only the later Unit.
void ServiceSupervisor::add(std::string_view serviceName, vxproc::Request how) {
  how.captureOutput = true;
  how.outputLimit = 4096;
  how.endWithParent = true;
  auto u = std::make_unique<Unit>();
  u->how = std::move(how);
  units_[std::string(serviceName)] = std::move(u);
}

ServiceSupervisor::Unit* ServiceSupervisor::find(std::string_view serviceName) {
  auto it = units_.find(serviceName);
  return it == units_.end() ? nullptr : it->second.get();
}

// Brings a unit up to date without waiting; query, start and stop call it before they look at the
// pid. A negative pid means no process and leaves nothing to do.
void ServiceSupervisor::refresh(Unit& u) {
  if (u.process.pid < 0) return;
  vxproc::Result r;
  if (vxproc::poll(u.process, r)) {
    u.ready = false;
    u.stopping = false;
    return;
  }
  if (!u.ready) {
    const std::string& out = u.process.output;
    // The word must fill a whole line, newline included: "ready\n" at the start or after another
    // line counts, "not ready\n" does not. Once set, the flag holds until the process ends or is
    // started anew.
    u.ready = out.rfind("ready\n", 0) == 0 || out.find("\nready\n") != std::string::npos;
  }
  // The forced kill happens here, on the first refresh after the deadline, and not at the deadline
  // itself.
  if (u.stopping && nowMs() - u.stopAskedMs > stopTimeoutMs) {
    vxproc::kill(u.process, r);
    u.ready = false;
    u.stopping = false;
  }
}

bool ServiceSupervisor::query(std::string_view serviceName, Status& out, int* error) {
  out = Status{};
  Unit* u = find(serviceName);
  if (!u) {
    setError(error, errServiceDoesNotExist);
    return false;
  }
  refresh(*u);
  if (u->process.pid < 0) return true;
  out.processId = std::uint32_t(u->process.pid);
  // Stopping is tested first: a unit that was ready keeps its ready flag while it winds down, and
  // would otherwise still read as running.
  out.state = u->stopping ? stateStopPending : u->ready ? stateRunning : stateStartPending;
  return true;
}

bool ServiceSupervisor::start(std::string_view serviceName, int* error) {
  Unit* u = find(serviceName);
  if (!u) {
    setError(error, errServiceDoesNotExist);
    return false;
  }
  refresh(*u);
  if (u->process.pid >= 0) {
    setError(error, errAlreadyRunning);
    return false;
  }
  // A fresh Child carries no output of the previous run, whose "ready" line would make the new
  // process look ready at once.
  u->process = vxproc::Child{};
  u->ready = false;
  u->stopping = false;
  int startError = 0;
  if (!vxproc::start(u->how, u->process, &startError)) {
    setError(error, errServiceNotStarted);
    return false;
  }
  return true;
}

bool ServiceSupervisor::stop(std::string_view serviceName, int* error) {
  Unit* u = find(serviceName);
  if (!u) {
    setError(error, errServiceDoesNotExist);
    return false;
  }
  refresh(*u);
  if (u->process.pid < 0) {
    setError(error, errNotActive);
    return false;
  }
  // A repeated stop succeeds but sends no second signal and keeps the first time stamp, so asking
  // again cannot push the forced kill further away.
  if (!u->stopping) {
    u->stopping = true;
    u->stopAskedMs = nowMs();
    // A fake child's pid must not reach kill, which would signal whatever real process has that
    // number.
    if (!u->process.fake) ::kill(u->process.pid, SIGTERM);
  }
  return true;
}

// Units start one after another in name order, each with a wait of its own, so three slow units
// can take three times timeoutMs. One failure does not keep the later units from being tried.
bool ServiceSupervisor::startAll(int timeoutMs, const vxproc::Pump& idle) {
  bool all = true;
  for (auto& [name, u] : units_) {
    Status s;
    if (query(name, s, nullptr) && s.state != stateStopped) continue;
    if (!start(name, nullptr)) {
      all = false;
      continue;
    }
    const std::int64_t until = nowMs() + timeoutMs;
    while (query(name, s, nullptr) && s.state == stateStartPending && nowMs() < until) {
      if (idle) idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // s holds the last answer of the loop: a unit still pending at the deadline, or one that ended
    // early and reads stopped, makes the result false.
    all = all && s.state == stateRunning;
  }
  return all;
}

void ServiceSupervisor::stopAll() {
  // Every child is asked first and then waited for: the whole stop takes one stop time-out at most.
  for (auto& [name, u] : units_)
    if (u->process.pid >= 0) stop(name, nullptr);
  const std::int64_t until = nowMs() + stopTimeoutMs;
  for (auto& [name, u] : units_) {
    if (u->process.pid < 0) continue;
    vxproc::Result r;
    // Each wait gets what is left of the shared deadline: with 3000 ms in all, if the first child
    // takes 1000, the second has 2000. The max keeps a deadline already passed from turning into a
    // negative time.
    vxproc::wait(u->process, int(std::max<std::int64_t>(0, until - nowMs())), r);
    u->ready = false;
    u->stopping = false;
  }
}

}  // namespace vxsvc
