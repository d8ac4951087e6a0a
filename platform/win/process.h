// Outside programs: started with argv (never through a shell), waited for with a bound, always reaped.
//
// The child inherits only stdin, stdout and stderr; every other descriptor of the console is closed in it.
// Its stdin is /dev/null unless the caller gives input bytes; its stdout and stderr are captured together when
// asked, otherwise they go where the console's go. Its working folder is fixed by the caller ("/" when none).
// Which programs may run is the caller's business: the console finds its tools only in its bin folder and
// passes the full path here.
//
// A wait that passes its bound kills the child (SIGKILL), reaps it and reports timedOut. Waits of the UI
// thread pass a pump that keeps the mirror, timers and sent messages served while the child runs.
//
// Tests replace the whole layer with a double (setDouble): it records every request and answers with the
// scripted result, and no process is started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxproc {

struct Request {
  std::string program;            // full path of the program (argv[0] is this path)
  std::vector<std::string> args;  // argv[1..]
  std::string workDir;            // "" is "/"
  bool giveInput = false;         // stdin is a pipe fed with input (then closed); otherwise /dev/null
  std::string input;
  bool captureOutput = false;  // stdout and stderr into result.output (at most outputLimit bytes kept)
  std::size_t outputLimit = 1 << 20;
  std::vector<std::string> extraEnv;  // "NAME=value" entries added to the console's environment
  // A descriptor the child gets as its descriptor 3 (else nothing beyond 0-2): a file the caller opened and
  // checked, which the child reaches as /dev/fd/3 without its name being looked up again.
  int shareFd = -1;
  // A conversation: stdin and stdout+stderr are pipes that stay open for the caller (child.inputFd writes to
  // the child, child.outputFd reads from it, both blocking). The caller takes them over and closes them with
  // closeFd; poll and wait only reap. giveInput and captureOutput are ignored.
  bool talk = false;
  // The child ends with the console, however the console ends (even killed): it gets SIGTERM when the thread
  // that started it ends (the parent-death signal; the UI thread lives as long as the console). A child whose
  // parent is gone before the signal is in place ends at once.
  bool endWithParent = false;
};

struct Result {
  bool started = false;  // false: the program could not be started (error holds errno)
  bool timedOut = false;
  int exitCode = -1;  // the exit status when the child exited normally
  int signal = 0;     // the signal that ended it, else 0
  int error = 0;
  std::string output;

  bool succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
};

// A started child. pid -1: none.
struct Child {
  int pid = -1;
  int outputFd = -1;  // captured stdout+stderr, non-blocking; -1 when not captured
  int inputFd = -1;   // stdin pipe when giveInput and the input was not written in full yet
  std::string pendingInput;
  std::size_t inputWritten = 0;
  std::string output;
  std::size_t outputLimit = 0;
  bool fake = false;     // started by the double
  bool talking = false;  // a conversation: the caller owns inputFd and outputFd
  std::size_t fakeIndex = 0;
};

using Pump = std::function<void()>;

// Starts the child; false with result-worthy errno in *error when it could not be started.
bool start(const Request& how, Child& out, int* error = nullptr);
// True when the child has ended (then reaped, with its result); false while it runs.
bool poll(Child& c, Result& out);
// Waits at most timeoutMs (< 0: for ever), calling idle every few milliseconds. Past the bound the child is
// killed and reaped; out.timedOut is set.
void wait(Child& c, int timeoutMs, Result& out, const Pump& idle = nullptr);
// Kills (SIGKILL) and reaps a running child.
void kill(Child& c, Result& out);
// start + wait.
Result run(const Request& how, int timeoutMs, const Pump& idle = nullptr);

// ---- the pipes of a conversation (request.talk) ----
// Reads at most size bytes, waiting at most timeoutMs: the count read (> 0), 0 when the child closed its end,
// -1 on an error, -2 when nothing came in time.
long readSome(int fd, void* data, std::size_t size, int timeoutMs);
// Writes every byte; false when the child's end is closed or the write fails (never a SIGPIPE).
bool writeAll(int fd, const void* data, std::size_t size);
void closeFd(int fd);

// Ignores SIGPIPE for the whole process (a child or peer that goes away must not end the console).
void ignoreSigpipe();

// ---- this process ----
int currentId();
// Whether the process's standard input is a terminal (someone may answer there).
bool inputIsTerminal();
// The full path of the program this process runs; "" when it cannot be read.
std::string programPath();
// Sets a variable of this process's environment, which children inherit; a null value removes it.
bool setEnvironment(const std::string& name, const char* value);

// ---- test double ----
struct RecordedRequest {
  Request how;
};
class ProcessDouble {
 public:
  virtual ~ProcessDouble() = default;
  // The result the double plays for a request; the default is a successful exit with no output.
  virtual Result answer(const Request& how) {
    (void)how;
    Result r;
    r.started = true;
    r.exitCode = 0;
    return r;
  }
  std::vector<RecordedRequest> requests;
};
// While set, start/poll/wait/run go to the double (pass nullptr to go back to real processes).
void setDouble(ProcessDouble* d);

}  // namespace vxproc
