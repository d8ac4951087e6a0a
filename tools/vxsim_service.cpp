// A simulated boot service for tests and the demo.
//
//   vxsim_service lease [--mode answer|silent|absent] [--value A]... [--count N] [--lifetime-ms T]
//
// "lease" plays the DHCP service's side of the lease query: it owns the service's mailslot
// "\\.\mailslot\ZAZODILogging" and answers every request "7<reply mailslot name>" with the values
// it leased (4 bytes each, as they lie in memory; at most 32 in one 128-byte message).
//   answer  answers every request
//   silent  takes the requests and never answers
//   absent  does not own the mailslot at all (the service is not running)
// A value is a dotted IPv4 address or a number (0x... for hex). The program prints "ready" once the
// mailslot is in place, answers at most N requests when --count is given, and ends after T ms when
// --lifetime-ms is given, or on SIGTERM/SIGINT.
//
//   vxsim_service log [--wake SLOT] [--code N] [--line TEXT] [--terminal MAC] [--size N] [--flood N]
//                     [--hold-ms T]
//
// "log" plays a service's log link: it connects to the console's pipe "\\.\pipe\varnex_configurator"
// and sends, in the order given:
//   --code N       the sender code of the messages that follow (default 2, the TFTP log)
//   --line TEXT    one log message: the code, then the text
//   --terminal MAC one code-50 message: a terminal the service saw
//   --size N       one message of exactly N bytes (code, then filler), to try odd sizes
//   --flood N      N numbered log lines, as fast as the pipe takes them
//   --hold-ms T    waits T ms before going on (the connection stays open)
// With --wake SLOT it first owns "\\.\mailslot\SLOT" and connects only when "8" arrives there, as a
// service does. It prints "ready" when connected (with --wake: when the slot is in place) and
// "done" after the last message; it exits 0 when every message was written.
//
//   vxsim_service serve --service tftp|http|https|dhcp [--value A]...
//
// "serve" is one whole boot service as the console's service pages administer it (the demo's service
// supervisor runs one per service): it owns the service's logging mailslot, notes what it read of the
// installation at start (VARNEX_REGISTRY names it: the TFTP root's versions, the HTTPS administrator key file,
// the DHCP address ranges and ignore-list mode), prints "ready", and on every "8" connects its log to the
// console's pipe (when it is not connected) and sends what it has logged. The DHCP service also answers lease
// queries as "lease" does. SIGTERM logs its stop and ends it. With $VXSIM_SERVICE_LINES set, the lines of
// that folder's KIND.txt follow the start lines (the demo's requests that name terminals).
#include "common/MAC.h"
#include "common/aes_encrypt.h"
#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "platform/win/files.h"
#include "platform/win/mailslot.h"
#include "platform/win/pipe.h"
#include "platform/win/registry.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr, "usage: vxsim_service lease [--mode answer|silent|absent] [--value A]... [--count N] "
                       "[--lifetime-ms T]\n"
                       "       vxsim_service log [--wake SLOT] [--code N] [--line TEXT] [--terminal MAC] [--size N] "
                       "[--flood N] [--hold-ms T]\n"
                       "       vxsim_service serve --service tftp|http|https|dhcp [--value A]...\n");
  return 2;
}

bool parseValue(const char* text, std::uint32_t& out) {
  if (parseIPv4(text, &out, nullptr)) return true;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 0);
  if (!*text || *end || n > 0xFFFFFFFFull) return false;
  out = std::uint32_t(n);
  return true;
}

struct leaseOptions {
  std::string mode = "answer";
  std::vector<std::uint32_t> values;
  long count = -1;       // requests to answer before ending; -1: no limit
  long lifetimeMs = -1;  // -1: until a signal
};

bool lifetimeOver(const leaseOptions& options, std::chrono::steady_clock::time_point start) {
  if (stopRequested) return true;
  if (options.lifetimeMs < 0) return false;
  return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(options.lifetimeMs);
}

// A reply name must name a mailslot; anything else in a request is not acted on.
bool isReplyName(std::string_view name) {
  static constexpr std::string_view prefix = "\\\\.\\mailslot\\";
  return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix && !mailslot::socketPath(name).empty();
}

// The lease answer: the values, 4 bytes each as they lie in memory, at most 32; one zero value for none.
std::uint32_t leaseAnswer(const std::vector<std::uint32_t>& values, std::uint8_t (&answer)[128]) {
  std::uint32_t answerSize = 0;
  for (std::uint32_t value : values) {
    if (answerSize + 4 > sizeof answer) break;
    std::memcpy(answer + answerSize, &value, 4);
    answerSize += 4;
  }
  if (answerSize == 0) answerSize = 4;
  return answerSize;
}

int runLease(const leaseOptions& options) {
  auto start = std::chrono::steady_clock::now();
  if (options.mode == "absent") {
    std::printf("ready\n");
    std::fflush(stdout);
    while (!lifetimeOver(options, start)) usleep(20 * 1000);
    return 0;
  }
  int error = 0;
  // Reads wake up now and then so that the lifetime and signals are noticed.
  mailslot::Handle slot = mailslot::create(std::string_view("\\\\.\\mailslot\\ZAZODILogging"), 0, 100, &error);
  if (slot == mailslot::invalid) {
    std::fprintf(stderr, "vxsim_service: cannot own the DHCP service mailslot (error %d)\n", error);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::uint8_t answer[128] = {};
  const std::uint32_t answerSize = leaseAnswer(options.values, answer);

  long answered = 0;
  while (!lifetimeOver(options, start) && (options.count < 0 || answered < options.count)) {
    char message[512];
    std::uint32_t got = 0;
    if (!mailslot::read(slot, message, sizeof message - 1, &got, &error)) {
      if (error == mailslot::errSemTimeout) continue;
      std::fprintf(stderr, "vxsim_service: mailslot read failed (error %d)\n", error);
      break;
    }
    message[got] = 0;
    if (got < 2 || message[0] != '7') continue;  // "8" and the like: logging requests
    std::string_view replyName(message + 1, got - 1);
    std::printf("request %.*s\n", int(replyName.size()), replyName.data());
    std::fflush(stdout);
    if (options.mode == "silent" || !isReplyName(replyName)) continue;
    mailslot::Handle reply = mailslot::open(replyName, &error);
    if (reply == mailslot::invalid) {
      std::fprintf(stderr, "vxsim_service: reply mailslot not open (error %d)\n", error);
      continue;
    }
    mailslot::write(reply, answer, answerSize, &error);
    mailslot::close(reply);
    ++answered;
  }
  mailslot::close(slot);
  return 0;
}

struct logStep {
  std::string kind;  // code, line, terminal, size, flood, hold
  std::string text;
  long number = 0;
};

bool sendMessage(vxpipe::Handle pipe, std::uint16_t code, const void* body, std::size_t n) {
  std::string message(2 + n, '\0');
  message[0] = char(code & 0xFF);
  message[1] = char(code >> 8);
  if (n) std::memcpy(message.data() + 2, body, n);
  int error = 0;
  if (vxpipe::write(pipe, message.data(), std::uint32_t(message.size()), &error)) return true;
  std::fprintf(stderr, "vxsim_service: pipe write failed (error %d)\n", error);
  return false;
}

int runLog(const std::string& wakeSlot, const std::vector<logStep>& steps) {
  if (!wakeSlot.empty()) {
    int error = 0;
    mailslot::Handle slot = mailslot::create(std::string("\\\\.\\mailslot\\") + wakeSlot, 0, 100, &error);
    if (slot == mailslot::invalid) {
      std::fprintf(stderr, "vxsim_service: cannot own the logging mailslot (error %d)\n", error);
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    bool woken = false;
    while (!woken && !stopRequested) {
      char message[16];
      std::uint32_t got = 0;
      if (mailslot::read(slot, message, sizeof message, &got, &error)) woken = got == 1 && message[0] == '8';
    }
    mailslot::close(slot);
    if (!woken) return 1;
  }
  int error = 0;
  vxpipe::Handle pipe = vxpipe::invalid;
  for (int tries = 0; tries < 50 && pipe == vxpipe::invalid && !stopRequested; ++tries) {
    pipe = vxpipe::open("\\\\.\\pipe\\varnex_configurator", &error);
    if (pipe == vxpipe::invalid) usleep(20 * 1000);
  }
  if (pipe == vxpipe::invalid) {
    std::fprintf(stderr, "vxsim_service: cannot connect to the log pipe (error %d)\n", error);
    return 1;
  }
  if (wakeSlot.empty()) {
    std::printf("ready\n");
    std::fflush(stdout);
  }
  std::uint16_t code = 2;
  bool ok = true;
  for (const auto& step : steps) {
    if (stopRequested) break;
    if (step.kind == "code") {
      code = std::uint16_t(step.number);
    } else if (step.kind == "line") {
      ok = sendMessage(pipe, code, step.text.data(), step.text.size()) && ok;
    } else if (step.kind == "terminal") {
      MAC mac;
      if (!mac.parse(step.text.c_str(), 0)) return usage();
      ok = sendMessage(pipe, 50, mac.b, 6) && ok;
    } else if (step.kind == "size") {
      std::string filler(std::size_t(step.number < 2 ? 0 : step.number - 2), 'x');
      if (step.number < 2) {
        // Shorter than a sender code: the bytes alone.
        std::string bytes(std::size_t(step.number), char(code & 0xFF));
        ok = vxpipe::write(pipe, bytes.data(), std::uint32_t(bytes.size()), &error) && ok;
      } else {
        ok = sendMessage(pipe, code, filler.data(), filler.size()) && ok;
      }
    } else if (step.kind == "flood") {
      char text[64];
      for (long i = 0; i < step.number && ok && !stopRequested; ++i) {
        int n = std::snprintf(text, sizeof text, "line %ld of the simulated service", i);
        ok = sendMessage(pipe, code, text, std::size_t(n));
      }
    } else if (step.kind == "hold") {
      usleep(useconds_t(step.number) * 1000);
    }
  }
  std::printf("done\n");
  std::fflush(stdout);
  vxpipe::close(pipe);
  return ok ? 0 : 1;
}

struct serviceKind {
  const char* kind;
  const char* title;
  const char* slot;
  std::uint16_t code;
};

constexpr serviceKind serviceKinds[] = {
    {"tftp", "TFTP", "\\\\.\\mailslot\\VXFTPLogging", 2},
    {"http", "HTTP", "\\\\.\\mailslot\\VXHTTPLogging", 4},
    {"https", "HTTPS", "\\\\.\\mailslot\\VXS_Logging", 5},
    {"dhcp", "DHCP", "\\\\.\\mailslot\\ZAZODILogging", 3},
};

std::string firstLine(const std::u16string& path) {
  std::string bytes;
  if (!vxfs::readFile(path, bytes)) return "";
  return bytes.substr(0, bytes.find_first_of("\r\n"));
}

// The listen list of HKLM "Software\Varnex" "BindIP": its addresses, or all interfaces when it is empty.
std::string listenList() {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return "all interfaces";
  char raw[1024] = {};
  std::uint32_t size = sizeof raw - 1, type = 0;
  const bool read = reg::queryValue(k, std::string_view("BindIP"), &type, raw, &size) == reg::ok;
  reg::closeKey(k);
  std::string list;
  for (std::uint32_t i = 0; read && i < size; ++i) {
    if (raw[i]) list += raw[i];
    else if (!list.empty() && list.back() != ' ') list += ' ';
  }
  while (!list.empty() && list.back() == ' ') list.pop_back();
  return list.empty() ? "all interfaces" : list;
}

// What the service read of the installation when it started, as its first log lines.
std::vector<std::string> startLines(const serviceKind& service) {
  std::vector<std::string> lines;
  lines.push_back(std::string("Varnex ") + service.title + " started (simulated), pid " + std::to_string(getpid()) +
                  ".");
  if (!fileio::init()) {
    lines.push_back("The installation's folders are not readable.");
    return lines;
  }
  aesLoadSettings();
  lines.push_back("Listening on: " + listenList() + ".");
  const std::string kind = service.kind;
  if (kind == "tftp" || kind == "http") {
    std::vector<vxfs::DirEntry> entries;
    std::string versions;
    if (vxfs::list(std::u16string(fileio::folder(fileio::tftpdroot)), u"*", entries))
      for (const auto& e : entries)
        if (e.isDir) versions += " " + vxfs::toUtf8(e.name);
    lines.push_back("Boot versions:" + (versions.empty() ? std::string(" none") : versions) + ".");
  } else if (kind == "https") {
    std::uint8_t hash[kAesOutputSize];
    const bool set = aesReadKeyFile(fileio::folder(fileio::keys) + u"HTTPS_key.vxc", hash);
    lines.push_back(set ? "Administrator admin: password set (HTTPS_key.vxc)."
                        : "Administrator admin: no password (HTTPS_key.vxc missing or unreadable).");
  } else {
    std::string ranges;
    if (vxfs::readFile(fileio::folder(fileio::dhcp) + u"ip_range", ranges)) {
      for (char& c : ranges)
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!ranges.empty() && ranges.back() == ' ') ranges.pop_back();
    lines.push_back("Address ranges: " + (ranges.empty() ? std::string("none") : ranges) + ".");
    std::string routerList;
    std::vector<vxfs::DirEntry> routerFiles;
    if (vxfs::list(std::u16string(fileio::folder(fileio::dhcp)), u"router_*", routerFiles))
      for (const auto& e : routerFiles)
        routerList += " " + vxfs::toUtf8(e.name.substr(7)) + " via " + firstLine(fileio::folder(fileio::dhcp) + e.name);
    lines.push_back("Routers:" + (routerList.empty() ? std::string(" gateways") : routerList) + ".");
    const std::string flag = firstLine(fileio::folder(fileio::dhcp) + u"ignore_flag");
    lines.push_back(flag == "1" ? "Answers only the listed terminals." : "Ignores the listed terminals.");
  }
  // The demo gives each service lines of its own (requests that name terminals): $VXSIM_SERVICE_LINES/KIND.txt.
  if (const char* folder = std::getenv("VXSIM_SERVICE_LINES")) {
    std::string extra;
    if (vxfs::readFile(vxfs::consolePath(std::string(folder) + "/" + kind + ".txt"), extra)) {
      std::size_t start = 0;
      while (start < extra.size()) {
        std::size_t end = extra.find('\n', start);
        if (end == std::string::npos) end = extra.size();
        if (end > start) lines.push_back(extra.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  return lines;
}

int runServe(const std::string& kindName, const std::vector<std::uint32_t>& leaseValues) {
  const serviceKind* service = nullptr;
  for (const serviceKind& k : serviceKinds)
    if (kindName == k.kind) service = &k;
  if (!service) return usage();
  // A service of the console's supervisor ends with it, however the console ends.
  const pid_t supervisor = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != supervisor) return 0;
  int error = 0;
  mailslot::Handle slot = mailslot::create(std::string_view(service->slot), 0, 100, &error);
  if (slot == mailslot::invalid) {
    std::fprintf(stderr, "vxsim_service: cannot own the logging mailslot (error %d)\n", error);
    return 1;
  }
  std::vector<std::string> pending = startLines(*service);
  std::printf("ready\n");
  std::fflush(stdout);

  std::uint8_t answer[128] = {};
  const std::uint32_t answerSize = leaseAnswer(leaseValues, answer);
  vxpipe::Handle pipe = vxpipe::invalid;
  auto flush = [&] {
    if (pipe == vxpipe::invalid) return;
    std::size_t sent = 0;
    for (; sent < pending.size(); ++sent)
      if (!sendMessage(pipe, service->code, pending[sent].data(), pending[sent].size())) {
        vxpipe::close(pipe);
        pipe = vxpipe::invalid;
        break;
      }
    pending.erase(pending.begin(), pending.begin() + long(sent));
  };
  while (!stopRequested) {
    char message[512];
    std::uint32_t got = 0;
    if (!mailslot::read(slot, message, sizeof message - 1, &got, &error)) {
      if (error == mailslot::errSemTimeout) continue;
      std::fprintf(stderr, "vxsim_service: mailslot read failed (error %d)\n", error);
      break;
    }
    message[got] = 0;
    if (got == 1 && message[0] == '8') {
      if (pipe == vxpipe::invalid) {
        pipe = vxpipe::open("\\\\.\\pipe\\varnex_configurator", &error);
        if (pipe == vxpipe::invalid) std::fprintf(stderr, "vxsim_service: no log pipe (error %d)\n", error);
      }
      flush();
      continue;
    }
    if (std::string_view(service->kind) != "dhcp" || got < 2 || message[0] != '7') continue;
    std::string_view replyName(message + 1, got - 1);
    if (!isReplyName(replyName)) continue;
    mailslot::Handle reply = mailslot::open(replyName, &error);
    if (reply == mailslot::invalid) continue;
    mailslot::write(reply, answer, answerSize, &error);
    mailslot::close(reply);
  }
  pending.push_back(std::string("Varnex ") + service->title + " stopped.");
  flush();
  if (pipe != vxpipe::invalid) vxpipe::close(pipe);
  mailslot::close(slot);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  signal(SIGTERM, onStop);
  signal(SIGINT, onStop);
  signal(SIGPIPE, SIG_IGN);
  std::string_view command = argv[1];
  if (command == "lease") {
    leaseOptions options;
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (i + 1 >= argc) return usage();
      const char* next = argv[++i];
      if (arg == "--mode") {
        options.mode = next;
        if (options.mode != "answer" && options.mode != "silent" && options.mode != "absent") return usage();
      } else if (arg == "--value") {
        std::uint32_t value = 0;
        if (!parseValue(next, value)) return usage();
        options.values.push_back(value);
      } else if (arg == "--count") {
        options.count = std::atol(next);
      } else if (arg == "--lifetime-ms") {
        options.lifetimeMs = std::atol(next);
      } else {
        return usage();
      }
    }
    return runLease(options);
  }
  if (command == "log") {
    std::string wake;
    std::vector<logStep> steps;
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (i + 1 >= argc) return usage();
      const char* next = argv[++i];
      logStep step;
      if (arg == "--wake") {
        wake = next;
        continue;
      }
      if (arg == "--line" || arg == "--terminal") {
        step.kind = arg.substr(2);
        step.text = next;
      } else if (arg == "--code" || arg == "--size" || arg == "--flood" || arg == "--hold-ms") {
        step.kind = arg == "--hold-ms" ? "hold" : std::string(arg.substr(2));
        char* end = nullptr;
        step.number = std::strtol(next, &end, 0);
        if (!*next || *end || step.number < 0) return usage();
      } else {
        return usage();
      }
      steps.push_back(step);
    }
    return runLog(wake, steps);
  }
  if (command == "serve") {
    std::string kind;
    std::vector<std::uint32_t> values;
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (i + 1 >= argc) return usage();
      const char* next = argv[++i];
      if (arg == "--service") {
        kind = next;
      } else if (arg == "--value") {
        std::uint32_t value = 0;
        if (!parseValue(next, value)) return usage();
        values.push_back(value);
      } else {
        return usage();
      }
    }
    return runServe(kind, values);
  }
  return usage();
}
