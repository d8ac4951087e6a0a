// Shared pieces of the live-link tests: a main window and a logging window on the test's thread that
// record what the link threads hand over (and free it, as the real receivers do), a pump that waits
// for them, and a way to run the simulated peers in tools/.
#pragma once

#include "common/vxalloc.h"
#include "common/vxc_protocol.h"
#include "platform/win/msgwin.h"
#include "platform/win/registry.h"
#include "tests/support/netns.h"
#include "tests/support/toolProcess.h"
#include "tools/terminalTestKey.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace linkstest {

// The installation trusts the project's test key (as the demo does): the setting in HKLM and the key in use.
inline void trustTestKey() {
  reg::Key k = reg::invalidKey;
  if (reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k) == reg::ok) {
    reg::setValue(k, std::string_view("TerminalKey"), reg::binary, vxtestkey::terminalPublic, 32);
    reg::closeKey(k);
  }
  vxcProtocol::setSigningKey(vxtestkey::terminalPublic);
}

struct LogLine {
  std::uint8_t kind;
  std::uint8_t code;
  std::string text;
};

struct Received {
  std::mutex m;
  std::vector<LogLine> lines;
  std::vector<std::string> macs;  // "00:1A:..."
  int died = 0;
  void clear() {
    std::lock_guard<std::mutex> g(m);
    lines.clear();
    macs.clear();
    died = 0;
  }
};

inline Received& sink() {
  static Received r;
  return r;
}

inline vxwin::LRESULT linksWndProc(HWND h, vxwin::UINT msg, vxwin::WPARAM w, vxwin::LPARAM l) {
  auto& r = sink();
  if (msg == vxwin::WM_APP + 1 && l) {
    auto* rec = reinterpret_cast<const std::uint8_t*>(l);
    std::lock_guard<std::mutex> g(r.m);
    r.lines.push_back({rec[0], rec[1], std::string(reinterpret_cast<const char*>(rec + 6))});
    vxFree(reinterpret_cast<void*>(l));
    return 1;
  }
  if (msg == vxwin::WM_APP + 11 && l) {
    auto* mac = reinterpret_cast<const std::uint8_t*>(l);
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    {
      std::lock_guard<std::mutex> g(r.m);
      r.macs.push_back(text);
    }
    vxFree(reinterpret_cast<void*>(l));
    return 1;
  }
  if (msg == vxwin::WM_APP + 0) {
    std::lock_guard<std::mutex> g(r.m);
    ++r.died;
    return 1;
  }
  return vxwin::defWindowProc(h, msg, w, l);
}

inline HWND makeWindow(const char16_t* title) {
  static const bool registered = [] {
    vxwin::WindowClass wc;
    wc.name = u"VxLinksTestWindow";
    wc.proc = &linksWndProc;
    return vxwin::registerClass(wc) != 0;
  }();
  (void)registered;
  vxwin::CreateParams p;
  p.className = u"VxLinksTestWindow";
  p.title = title;
  return vxwin::createWindow(p);
}

// Serves the test thread's messages until done() or the time runs out.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    vxwin::pumpMessages();
    {
      if (done()) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

using vxtest::readLine;
using vxtest::toolPath;

// A running tool whose wait serves the test thread's messages, so that what the link threads hand over
// meanwhile is received.
class ToolProcess : public vxtest::ToolProcess {
 public:
  using vxtest::ToolProcess::ToolProcess;
  int wait(int ms = 10000) {
    return vxtest::ToolProcess::wait(ms, [] { vxwin::pumpMessages(); });
  }
};

// Inside a private network namespace (vxtest::runInPrivateNetwork): starts a program in a second
// namespace of its own, joined to this one by a veth pair, this side "va" 192.0.2.1/24 and the
// peer's side "vb" with peerAddress/24 (secondary addresses may follow, comma-separated). Its
// standard output can be read through outFd. This side also gets a default route through "va", as a
// server has, so the limited broadcast 255.255.255.255 has a way out. Returns the pid, or -1.
inline pid_t startPeerNamespace(std::vector<std::string> argv, const std::string& peerAddresses, int* outFd) {
  int ready[2], go[2], out[2];
  if (pipe(ready) || pipe(go) || pipe(out)) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]), close(go[1]), close(out[0]);
    // The peer ends with the namespace that made it, whatever way that one ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (unshare(CLONE_NEWNET) != 0) _exit(90);
    char c = 'u';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(91);
    if (!vxtest::run({"ip", "link", "set", "lo", "up"})) _exit(92);
    std::size_t at = 0;
    while (at <= peerAddresses.size()) {
      std::size_t comma = peerAddresses.find(',', at);
      if (comma == std::string::npos) comma = peerAddresses.size();
      if (!vxtest::run({"ip", "addr", "add", peerAddresses.substr(at, comma - at) + "/24", "dev", "vb"})) _exit(93);
      at = comma + 1;
    }
    if (!vxtest::run({"ip", "link", "set", "vb", "up"})) _exit(94);
    dup2(out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(ready[1]), close(go[0]), close(out[1]);
  char c = 0;
  bool ok = read(ready[0], &c, 1) == 1 &&
            vxtest::run(
                {"ip", "link", "add", "va", "type", "veth", "peer", "name", "vb", "netns", std::to_string(pid)}) &&
            vxtest::run({"ip", "addr", "add", "192.0.2.1/24", "dev", "va"}) &&
            vxtest::run({"ip", "link", "set", "va", "up"}) &&
            vxtest::run({"ip", "route", "add", "default", "dev", "va"});
  c = 'g';
  ok = write(go[1], &c, 1) == 1 && ok;
  close(ready[0]), close(go[1]);
  if (!ok) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return -1;
  }
  *outFd = out[0];
  return pid;
}

}  // namespace linkstest
