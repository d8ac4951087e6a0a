// The boot services as the console administers them: query (state and process id), start, stop, and whether
// this console may administer them at all.
//
// A service is named as the console names it ("Varnex DHCP", "Varnex TFTP", "Varnex HTTP", "Varnex HTTPS"); no
// other name reaches a backend, so nothing the console is handed can name an arbitrary unit or program.
//
// Backends:
//  - SystemctlServices: the systemd units "varnex-dhcp", "varnex-tftp", "varnex-http", "varnex-https" through
//    systemctl (its full path, argv, never a shell), run through the outside-program layer.
//  - ServiceSupervisor: the demo's and the tests' services as child processes of the console.
//  - none (the start state of the process): no service is installed; the rights are root's, as with systemd.
//
// Start and stop only ask; the state moves on by itself (start pending, then running). Starting a service that
// is not stopped fails with errAlreadyRunning and stopping one that is stopped fails with errNotActive, as the
// service control manager answers (systemctl itself accepts both silently).
//
// All calls come from the UI thread.
#pragma once

#include "platform/win/process.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxsvc {

// Service states with the service control manager's numbers.
enum : std::uint32_t {
  stateStopped = 1,
  stateStartPending = 2,
  stateStopPending = 3,
  stateRunning = 4,
  stateContinuePending = 5,
  statePausePending = 6,
  statePaused = 7,
};

// Error numbers of the service control manager that callers log.
inline constexpr int errAccessDenied = 5;
inline constexpr int errServiceRequestTimeout = 1053;
inline constexpr int errAlreadyRunning = 1056;
inline constexpr int errServiceDoesNotExist = 1060;
inline constexpr int errNotActive = 1062;
inline constexpr int errServiceFailed = 1064;      // the service manager failed otherwise
inline constexpr int errServiceNotStarted = 1069;  // the program could not be started

struct Status {
  std::uint32_t state = stateStopped;
  std::uint32_t processId = 0;  // 0 while no process runs
};

// The unit of one of the four services ("varnex-dhcp" ...), empty for any other name.
std::string unitOf(std::string_view serviceName);

class Backend {
 public:
  virtual ~Backend() = default;
  // Whether this console may start and stop the services.
  virtual bool canAdminister() = 0;
  // False with errServiceDoesNotExist when the service is not installed, another error when it cannot be asked.
  virtual bool query(std::string_view serviceName, Status& out, int* error) = 0;
  virtual bool start(std::string_view serviceName, int* error) = 0;
  virtual bool stop(std::string_view serviceName, int* error) = 0;
};

// The backend in use; the start state is one with no services.
Backend& current();
// Installs a backend (not owned); null goes back to none.
void install(Backend* b);

// ---- systemd ----
class SystemctlServices : public Backend {
 public:
  // The program: /usr/bin/systemctl, else /bin/systemctl.
  SystemctlServices();
  explicit SystemctlServices(std::string program) : program_(std::move(program)) {}

  bool canAdminister() override;
  bool query(std::string_view serviceName, Status& out, int* error) override;
  bool start(std::string_view serviceName, int* error) override;
  bool stop(std::string_view serviceName, int* error) override;

  // The rights test: the effective user is root. Tests replace it to see both answers.
  std::function<bool()> rightsProbe;
  // How long one systemctl call may take before it is killed; the pump keeps the UI served meanwhile.
  int timeoutMs = 10000;
  vxproc::Pump idle;

 private:
  bool run(const std::vector<std::string>& args, std::string* output, int* error);
  std::string program_;
};

// ---- the supervisor: services as child processes ----
// A unit runs its program; it is start pending until the program prints a line "ready" on its standard output
// and running afterwards; a stop sends SIGTERM (stop pending) and, past stopTimeoutMs, SIGKILL. Ended programs
// are reaped whenever a state is asked. Every child still running is stopped when the supervisor goes, all
// together within one stopTimeoutMs. A child ends with the console however the console ends (it gets SIGTERM
// when the console's UI thread, which starts it, is gone: vxproc's endWithParent).
class ServiceSupervisor : public Backend {
 public:
  ServiceSupervisor() = default;
  ~ServiceSupervisor() override;
  ServiceSupervisor(const ServiceSupervisor&) = delete;
  ServiceSupervisor& operator=(const ServiceSupervisor&) = delete;

  // Installs a service under its console name; how.captureOutput is set by the supervisor.
  void add(std::string_view serviceName, vxproc::Request how);

  bool canAdminister() override { return administrator; }
  bool query(std::string_view serviceName, Status& out, int* error) override;
  bool start(std::string_view serviceName, int* error) override;
  bool stop(std::string_view serviceName, int* error) override;

  // Starts every installed service and waits at most timeoutMs for each to be ready (calling idle meanwhile);
  // false when one did not get there.
  bool startAll(int timeoutMs, const vxproc::Pump& idle = nullptr);
  // Stops every running child and waits for them (SIGKILL to those left past stopTimeoutMs).
  void stopAll();

  // The rights answer; tests set it to see both.
  bool administrator = true;
  int stopTimeoutMs = 3000;

 private:
  struct Unit {
    vxproc::Request how;
    vxproc::Child process;
    bool ready = false;
    bool stopping = false;
    std::int64_t stopAskedMs = 0;
  };
  Unit* find(std::string_view serviceName);
  void refresh(Unit& u);
  std::map<std::string, std::unique_ptr<Unit>, std::less<>> units_;
};

}  // namespace vxsvc
