// Start-up loading of an installation with 1024 terminals (facts, a comment and a configuration naming
// templates and connections each, besides boot media and groups), as a whole process, against `cat` of the same files (the anchor: one
// process that only opens and reads them). Both are measured in the same run, as wall time per process and
// the process's peak resident memory.
//
//   bench_startup --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// Compare the medians of BM_startupLoading and BM_catSameFiles (time and the peak_rss_kb counter).
//
// BM_consoleRowClick is a click on a row of that list, from the input posted to the batch that answers it.
//
// BM_consoleToFirstFullPatch is the whole console (vxc) on the same installation, from its start until a page
// that connected to it holds the first full state: loading, the main window and its page, the list of 1024
// rows, and the mirror's first full patch. The console runs in a private network namespace of its own (its
// listener broadcasts) and is reached through its Unix socket; it needs root, like the namespace.
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/rawSocket.h"
#include "vxc/demo/demoInstall.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// 1024 terminal objects, the most the terminal table holds: 1018 terminal folders, the three boot media and
// the three groups of the installation.
constexpr std::uint32_t kTerminals = 1024 - 6;

void collectFiles(const std::string& folder, std::vector<std::string>& out) {
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(vxfs::consolePath(folder), u"*", entries)) return;
  for (const auto& e : entries) {
    const std::string path = folder + vxfs::toUtf8(e.name);
    if (e.isLink) continue;
    if (e.isDir) collectFiles(path + "/", out);
    else out.push_back(path);
  }
}

struct installation {
  std::string root;
  std::string loader;
  std::vector<std::string> files;  // what the loading reads: the data folder, the versions and plug-ins
  bool ready = false;

  installation() {
    char pattern[] = "/tmp/vxbench-startup-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    root = std::string(pattern) + "/";
    demoInstallOptions how;
    how.root = root;
    how.terminals = kTerminals;
    how.complete = true;
    how.pluginFolder = buildFolder() + "plugins/";
    // The skin and the help folder with its fonts, as the demo installs them: without them the console opens
    // with a box about the missing fonts.
    how.skinFolder = builtSkinFolder();
    how.docsFolder = builtDocsFolder();
    std::string error;
    if (!buildDemoInstall(how, &error)) {
      std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
      return;
    }
    ::setenv("VARNEX_REGISTRY", (root + "registry").c_str(), 1);
    ::setenv("VARNEX_RUN", (root + "run").c_str(), 1);
    loader = buildFolder() + "tools/vxstartup_load";
    // The first loading makes the boot-media and group folders; every measured one then reads the same tree.
    rusage ru{};
    if (run({loader}, ru) != 0) {
      std::fprintf(stderr, "bench_startup: %s failed (build the vxstartup_load target)\n", loader.c_str());
      return;
    }
    collectFiles(root + "data/", files);
    collectFiles(root + "programs/bin/", files);
    collectFiles(root + "programs/tftpdroot/", files);
    std::vector<std::string> kept;
    for (auto& f : files)
      if (f.find("/logs/") == std::string::npos) kept.push_back(f);
    files.swap(kept);
    ready = true;
  }
  ~installation() {
    if (!root.empty()) vxfs::removeTree(vxfs::consolePath(root));
  }

  // Runs a program with its output thrown away; its exit status, or -1.
  static int run(const std::vector<std::string>& args, rusage& usage) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

installation& theInstallation() {
  static installation inst;
  return inst;
}

void measure(benchmark::State& state, const std::vector<std::string>& args) {
  long peak = 0;
  for (auto _ : state) {
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int status = installation::run(args, usage);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError("the process failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

void BM_startupLoading(benchmark::State& state) {
  installation& inst = theInstallation();
  if (!inst.ready) {
    state.SkipWithError("no installation");
    return;
  }
  measure(state, {inst.loader});
  state.counters["files"] = static_cast<double>(inst.files.size());
}

void BM_catSameFiles(benchmark::State& state) {
  installation& inst = theInstallation();
  if (!inst.ready) {
    state.SkipWithError("no installation");
    return;
  }
  std::vector<std::string> args{"/bin/cat"};
  args.insert(args.end(), inst.files.begin(), inst.files.end());
  measure(state, args);
  state.counters["files"] = static_cast<double>(inst.files.size());
}

// ---------------------------------------------------------------- the whole console

// Starts vxc in a network namespace of its own; its standard output comes through *out.
pid_t startConsole(const std::string& program, int* out) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 2);
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execve(argv[0], argv, environ);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  *out = pipeFds[0];
  return pid;
}

// The console of the installation serves its page on a Unix socket; its path.
std::string consoleSocket(const installation& inst) {
  const std::string socketPath = inst.root + "run/console.sock";
  reg::Key k = reg::invalidKey;
  if (reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k) == reg::ok) {
    const std::u16string text = vxfs::fromUtf8(socketPath);
    reg::setValue(k, std::string_view("ConsoleSocket"), reg::sz, text.c_str(),
                  static_cast<std::uint32_t>((text.size() + 1) * 2));
    reg::closeKey(k);
  }
  return socketPath;
}

// The console prints its address once, the launch key behind the "#"; the key is traded for the page's secret.
// Empty when any step fails.
std::string pageSecret(int consoleOutput, const std::string& socketPath, const std::string& host) {
  std::string printed, key, secret;
  if (!vxtest::readUntil(consoleOutput, printed, "#") || !vxtest::readUntil(consoleOutput, printed, "\n", &key))
    return {};
  const int fd = vxtest::connectUnix(socketPath);
  if (fd < 0) return {};
  std::string answer;
  const bool ok = vxtest::sendAll(fd, "POST /session HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                          "\r\nX-Vxc-Launch: " + key + "\r\nContent-Length: 0\r\n\r\n") &&
                  vxtest::readUntil(fd, answer, "{\"page\":\"") && vxtest::readUntil(fd, answer, "\"}", &secret);
  ::close(fd);
  return ok ? secret : std::string();
}

// The console's event stream: the page's secret traded for the launch key the console printed, then the stream
// asked for with it. Its socket, or -1 when any step fails; the secret comes back in *secret when it is wanted.
int openEvents(int consoleOutput, const std::string& socketPath, const std::string& host, std::string* secret) {
  const std::string traded = pageSecret(consoleOutput, socketPath, host);
  if (traded.empty()) return -1;
  const int fd = vxtest::connectUnix(socketPath);
  if (fd < 0) return -1;
  if (!vxtest::sendAll(fd, "GET /events HTTP/1.1\r\nHost: " + host + "\r\nX-Vxc-Page: " + traded + "\r\n\r\n")) {
    ::close(fd);
    return -1;
  }
  if (secret) *secret = traded;
  return fd;
}

// The whole console needs the installation and root (its private network namespace); otherwise the benchmark
// is skipped with the reason.
bool consoleCanRun(benchmark::State& state, const installation& inst) {
  if (!inst.ready) {
    state.SkipWithError("no installation");
    return false;
  }
  if (::geteuid() != 0) {
    state.SkipWithError("needs root (a private network namespace)");
    return false;
  }
  return true;
}

void BM_consoleToFirstFullPatch(benchmark::State& state) {
  installation& inst = theInstallation();
  if (!consoleCanRun(state, inst)) return;
  const std::string socketPath = consoleSocket(inst);
  const std::string program = buildFolder() + "vxc/vxc";
  const std::string host = "127.0.0.1:8779";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int out = -1;
    const pid_t pid = startConsole(program, &out);
    if (pid < 0) {
      state.SkipWithError("cannot start vxc");
      return;
    }
    std::string stream;
    const int fd = openEvents(out, socketPath, host, nullptr);
    const bool ok = fd >= 0 && vxtest::readUntil(fd, stream, "\"op\":\"full\"");
    const auto end = std::chrono::steady_clock::now();
    if (fd >= 0) ::close(fd);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out);
    if (!ok) {
      state.SkipWithError("no full state from the console");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// A click on a row of the 1024-row list, from the input posted to the batch that answers it (the one that
// acknowledges the input: the row's selection and the editor loaded for that terminal) read from the stream.
// Loopback socket time on both ends is in the figure; it is small beside the console's work.
std::string numberAfter(const std::string& text, std::size_t from, const char* name) {
  std::size_t at = text.find(name, from);
  if (at == std::string::npos) return {};
  at += std::strlen(name);
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(at, end - at);
}

std::string lastNumberBefore(const std::string& text, std::size_t before, const char* name) {
  std::size_t at = text.rfind(name, before);
  return at == std::string::npos ? std::string() : numberAfter(text, at, name);
}

void BM_consoleRowClick(benchmark::State& state) {
  installation& inst = theInstallation();
  if (!consoleCanRun(state, inst)) return;
  const std::string socketPath = consoleSocket(inst);
  const std::string program = buildFolder() + "vxc/vxc";
  const std::string host = "127.0.0.1:8779";
  int out = -1;
  const pid_t pid = startConsole(program, &out);
  if (pid < 0) {
    state.SkipWithError("cannot start vxc");
    return;
  }
  std::string stream, secret, page;
  const int events = openEvents(out, socketPath, host, &secret);
  bool ok = events >= 0 && vxtest::readUntil(events, stream, "event: page\ndata: ") &&
            vxtest::readUntil(events, stream, "\n", &page) && vxtest::readUntil(events, stream, "\"op\":\"full\"");
  // The list is filled after the first page: wait until both rows are there.
  const char* macs[2] = {"[\"tlgID\",\"00:1A:2B:00:00:05\"", "[\"tlgID\",\"00:1A:2B:00:00:07\""};
  std::string rows[2], window;
  for (int i = 0; ok && i < 2; ++i) {
    std::string before;
    ok = vxtest::readUntil(events, stream, macs[i], &before);
    if (!ok) break;
    rows[i] = lastNumberBefore(before, before.size(), "{\"id\":");
    if (window.empty()) window = lastNumberBefore(before, before.size(), "\"win\":");
  }
  ok = ok && !rows[0].empty() && !rows[1].empty() && !window.empty();
  int n = 0;
  for (auto _ : state) {
    if (!ok) break;
    ++n;
    const std::string body = "{\"type\":\"click\",\"id\":" + rows[n % 2] + ",\"win\":" + window +
                             ",\"n\":" + std::to_string(n) + ",\"page\":" + page + "}";
    const std::string ackText = "\"op\":\"ack\",\"page\":" + page + ",\"n\":" + std::to_string(n) + "}";
    stream.clear();
    const auto start = std::chrono::steady_clock::now();
    const int input = vxtest::connectUnix(socketPath);
    ok = input >= 0 && vxtest::sendAll(input, "POST /input HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                                  "\r\nX-Vxc-Page: " + secret +
                                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string answered;
    ok = ok && vxtest::readUntil(events, stream, ackText, &answered);
    const auto end = std::chrono::steady_clock::now();
    if (input >= 0) ::close(input);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The editor now shows the clicked terminal.
    if (ok && answered.find(n % 2 ? "00:1A:2B:00:00:07" : "00:1A:2B:00:00:05") == std::string::npos) ok = false;
  }
  if (events >= 0) ::close(events);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(out);
  if (!ok) state.SkipWithError("no answer to the click");
}

BENCHMARK(BM_consoleToFirstFullPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_consoleRowClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_startupLoading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_catSameFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
