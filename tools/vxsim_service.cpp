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
// Further sub-commands (the log pipe client) sit beside "lease" with options of their own.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/textConv.h"
#include "platform/win/mailslot.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: vxsim_service lease [--mode answer|silent|absent] [--value A]... [--count N] "
               "[--lifetime-ms T]\n");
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
  mailslot::handle slot = mailslot::create(std::string_view("\\\\.\\mailslot\\ZAZODILogging"), 0, 100, &error);
  if (slot == mailslot::invalid) {
    std::fprintf(stderr, "vxsim_service: cannot own the DHCP service mailslot (error %d)\n", error);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::uint8_t answer[128] = {};
  std::uint32_t answerSize = 0;
  for (std::uint32_t value : options.values) {
    if (answerSize + 4 > sizeof answer) break;
    std::memcpy(answer + answerSize, &value, 4);
    answerSize += 4;
  }
  if (answerSize == 0) answerSize = 4;  // an empty lease list: one zero value ends it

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
    mailslot::handle reply = mailslot::open(replyName, &error);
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
  return usage();
}
