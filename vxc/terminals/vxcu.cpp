#include "vxc/terminals/vxcu.h"

#include "common/fileio.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/netInterfaces.h"
#include "common/terminalID.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "common/vxc_protocol.h"
#include "platform/win/files.h"
#include "platform/win/sockets.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kSource = "vxcu";

fstream listenerSocket(true);
constexpr std::uint16_t protocolPort = vxcProtocolPort;

void report(int line) { vxcLogAt("ERROR", kSource, line, VXC_INTERNAL_ERROR, errno); }

// The facts of each terminal as its folder held them after the last hello, with the folder's change time
// then. A terminal that answers every minute sends the same facts again and again: while its folder has not
// changed since (nothing made, renamed or removed in it, its time not set by anyone), the facts are taken
// from here instead of being read again. Listener thread only.
struct knownFolder {
  terminalID facts;
  std::int64_t changed = 0;
};
std::unordered_map<std::uint64_t, knownFolder> knownFolders;
constexpr std::size_t knownFoldersLimit = 4096;

void remember(std::uint64_t key, const terminalID& facts, std::int64_t changed) {
  if (knownFolders.size() >= knownFoldersLimit) knownFolders.clear();
  knownFolders[key] = knownFolder{facts, changed};
}

std::uint64_t keyOf(const MAC& mac) {
  std::uint64_t key = 0;
  for (int i = 0; i < 6; ++i) key = key << 8 | mac.byte(i);
  return key;
}

// The faults of hellos as lines of vxc.log, per source: see vxcu.h. Noted from the checkers, the recorder and
// the listener; the request timer writes what is due. The table is fixed: a source takes a free slot, or the slot
// of one whose last line is a period old with nothing new since (a new fault from it would be written at once
// anyway, so forgetting it loses nothing). With every slot taken by a source still being told, further sources
// share `others`: counted together, one line a period naming the last of them.
class faultLog {
 public:
  void note(std::uint32_t source, int line, const char* verdict, const char* cause) {
    const std::int64_t now = vxwin::clockNowMs();
    std::lock_guard<std::mutex> g(lock);
    entry* e = nullptr;
    for (entry& s : sources)
      if (s.used && s.source == source) {
        e = &s;
        break;
      }
    if (!e) {
      for (entry& s : sources)
        if (!s.used || (s.pending == 0 && due(s, now))) {
          e = &s;
          break;
        }
      if (e) *e = entry{true, source, 0, now - vxcuFaultReportMs};
    }
    const bool overflow = e == nullptr;
    if (overflow) {
      e = &others;
      if (!e->used) *e = entry{true, source, 0, now - vxcuFaultReportMs};
      e->source = source;
    }
    ++e->pending;
    e->line = line;
    e->verdict = verdict;
    e->cause = cause;
    if (due(*e, now)) write(*e, overflow, now);
    writeDue(now);
  }

  void reportDue() {
    const std::int64_t now = vxwin::clockNowMs();
    std::lock_guard<std::mutex> g(lock);
    writeDue(now);
  }

  void forget() {
    std::lock_guard<std::mutex> g(lock);
    sources.fill(entry{});
    others = entry{};
  }

 private:
  struct entry {
    bool used = false;
    std::uint32_t source = 0;   // the overflow's: the last source it counted
    std::uint32_t pending = 0;  // faults not yet in a line
    std::int64_t lastLine = 0;  // ms
    int line = 0;               // the last fault: its report line, what became of the hello and why
    const char* verdict = "";
    const char* cause = "";
  };

  // A period since its last line (or a clock that was set back, as a test's may be).
  static bool due(const entry& e, std::int64_t now) {
    return now - e.lastLine >= vxcuFaultReportMs || now < e.lastLine;
  }

  void write(entry& e, bool overflow, std::int64_t now) {
    char from[16];
    ipToText(from, e.source);
    if (e.pending == 1) {
      vxcLogAt("ERROR", kSource, e.line, "Hello from %s %s: %s.", from, e.verdict, e.cause);
    } else {
      const long long seconds = (now - e.lastLine) / 1000;
      if (overflow)
        vxcLogAt("ERROR", kSource, e.line, "Hellos from further sources: %u faults in %lld s, the last from %s %s: %s.",
                 e.pending, seconds, from, e.verdict, e.cause);
      else
        vxcLogAt("ERROR", kSource, e.line, "Hellos from %s: %u faults in %lld s, the last %s: %s.", from, e.pending,
                 seconds, e.verdict, e.cause);
    }
    e.pending = 0;
    e.lastLine = now;
  }

  void writeDue(std::int64_t now) {
    for (entry& s : sources)
      if (s.used && s.pending && due(s, now)) write(s, false, now);
    if (others.used && others.pending && due(others, now)) write(others, true, now);
  }

  std::mutex lock;
  std::array<entry, vxcuFaultSources> sources{};
  entry others;
};

faultLog& faults() {
  static faultLog* f = new faultLog;  // the checkers may note a fault while the program ends
  return *f;
}

}  // namespace

void vxcu_reportDueFaults() { faults().reportDue(); }

void vxcu_forgetFaults() { faults().forget(); }

namespace {

std::mutex recordLock;  // the recorder and a direct caller of vxcu_onAnnounce take turns on the facts

// The listener only receives; checkers verify the hellos' signatures (most of the work) side by side, and
// the recorder writes the facts and hands each hello to the main window in the order the datagrams came.
// Made once and never destroyed: the threads wait on it for the whole run, also while the program ends.
struct helloPipeline {
  struct datagram {
    std::uint64_t seq = 0;
    std::uint32_t from = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct checked {
    bool ok = false;
    std::uint32_t from = 0;
    vxcHello hello{0};
  };
  std::mutex lock;
  std::condition_variable work, done;
  std::deque<datagram> pending;
  std::map<std::uint64_t, checked> results;
  std::uint64_t nextIn = 0, nextOut = 0;
};
helloPipeline& pipeline() {
  static helloPipeline* p = new helloPipeline;
  return *p;
}
constexpr std::size_t pipelineLimit = 4096;
constexpr int checkerCount = 2;

// Parses a hello; a refusal is a fault of its source (the parser itself writes nothing then).
bool checkHello(vxcHello& hello, const std::uint8_t* data, std::size_t length, std::uint32_t source) {
  int refusedAt = 0;
  if (vxcProtocol::parseHello(hello, data, length, &refusedAt)) return true;
  faults().note(source, 11, "refused", vxcProtocol::refusalCause(refusedAt));
  return false;
}

void checkerThread() {
  helloPipeline& p = pipeline();
  for (;;) {
    std::unique_lock<std::mutex> g(p.lock);
    p.work.wait(g, [&] { return !p.pending.empty(); });
    helloPipeline::datagram d = std::move(p.pending.front());
    p.pending.pop_front();
    g.unlock();
    helloPipeline::checked c;
    c.from = d.from;
    c.hello = vxcHello(d.from);
    c.ok = checkHello(c.hello, d.bytes.data(), d.bytes.size(), d.from);
    g.lock();
    p.results.emplace(d.seq, c);
    p.done.notify_all();
  }
}

void recorderThread() {
  helloPipeline& p = pipeline();
  for (;;) {
    std::unique_lock<std::mutex> g(p.lock);
    p.done.wait(g, [&] { return p.results.count(p.nextOut) != 0; });
    auto it = p.results.find(p.nextOut);
    helloPipeline::checked c = it->second;
    p.results.erase(it);
    ++p.nextOut;
    g.unlock();
    if (c.ok) vxcu_recordHello(c.hello, c.from);
  }
}

}  // namespace

void vxcu_onAnnounce(const std::uint8_t* data, std::size_t length, std::uint32_t sourceAddress) {
  vxcHello hello(sourceAddress);
  if (checkHello(hello, data, length, sourceAddress)) vxcu_recordHello(hello, sourceAddress);
}

void vxcu_recordHello(const vxcHello& checked, std::uint32_t sourceAddress) {
  std::lock_guard<std::mutex> turn(recordLock);
  terminalID record;
  record.initFromMAC(checked.mac);
  // The facts the update compares against: from the last hello while the folder is unchanged, else read
  // once, with one listing of the folder for every case-free file look-up. Only a changed fact is written.
  std::u16string folder;
  if (!record.filePath(folder)) {
    report(22);
    return;
  }
  const std::uint64_t key = keyOf(checked.mac);
  auto known = knownFolders.find(key);
  std::int64_t changed = 0;
  const bool cached = known != knownFolders.end() && vxfs::changeTime(folder, changed) &&
                      changed == known->second.changed;
  if (cached) {
    record = known->second.facts;
  } else {
    folderListingScope listing(folder);
    record.load();
  }
  const terminalID stored = record;
  // A terminal that has signed a hello once keeps its facts from anyone who can merely send one: the mark's
  // worth is that its facts came from the terminal.
  if (!checked.genuine && stored.isvarnex) {
    faults().note(sourceAddress, 30, "refused", "unsigned, for a terminal that has proved itself genuine");
    if (!cached && vxfs::changeTime(folder, changed)) remember(key, stored, changed);
    return;
  }
  // Facts from the network are taken only as printable text that fits its file; one that is not is left out
  // here, so that it is told as a fault of its source.
  vxcHello hello = checked;
  if (hello.version[0] && !terminalID::isCleanFact(hello.version, sizeof record.version - 1)) {
    hello.version[0] = 0;
    faults().note(sourceAddress, 29, "taken without its version", "not printable text or too long");
  }
  if (hello.name[0] && !terminalID::isCleanFact(hello.name, sizeof record.host - 1)) {
    hello.name[0] = 0;
    faults().note(sourceAddress, 29, "taken without its host", "not printable text or too long");
  }
  record.fillFromPacket(hello.item1, hello.ip, hello.name, hello.version, hello.platform);
  if (hello.genuine) record.isvarnex = 1;
  if (hello.login[0]) {
    if (terminalID::isCleanFact(hello.login, 63)) std::memcpy(record.lastLogin, hello.login, sizeof record.lastLogin);
    else faults().note(sourceAddress, 28, "taken without its login", "not printable text");
  }
  bool wrote = false;
  if (!record.update(stored, &wrote)) {
    report(32);
    knownFolders.erase(key);
    return;
  }
  // After a written fact the folder is read again at the next hello.
  if (wrote || !vxfs::changeTime(folder, changed)) {
    knownFolders.erase(key);
  } else {
    remember(key, stored, changed);
  }

  auto* seen = static_cast<std::uint8_t*>(vxMalloc(6));
  if (!seen) {
    report(36);
    return;
  }
  hello.mac.bytes(seen);
  // Posted, not sent: the main window takes a message sent from another thread before anything posted, and the
  // answers to a request of the whole network come in a burst (two dozen terminals within a second) that would
  // keep the user's key, posted already, waiting behind all of them. Posted, each waits its turn, in order.
  if (!vxwin::postMessage(vxapp::mainWindow(), vxapp::msgTerminalSeen, 0, reinterpret_cast<vxwin::LPARAM>(seen),
                          [](vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM mac) { vxFree(reinterpret_cast<void*>(mac)); }))
    vxFree(seen);  // the window never saw it
}

void vxcu_listenThread() {
  std::uint8_t buffer[vxcHelloMaxSize];
  int failures = 0;
  for (;;) {
    std::uint32_t from = 0;
    int n = listenerSocket.recvFrom(buffer, &from);
    if (n <= 0) {
      // A socket that keeps failing (no memory, a dead interface) must not eat a core.
      if (++failures >= vxcuFailuresBeforePause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(vxcuPauseMs));
        failures = 0;
      }
      continue;
    }
    failures = 0;
    if (buffer[0] != vxcHelloByte) continue;
    helloPipeline& p = pipeline();
    bool queued = false;
    {
      std::lock_guard<std::mutex> g(p.lock);
      if (p.pending.size() + p.results.size() < pipelineLimit) {
        p.pending.push_back({p.nextIn++, from, std::vector<std::uint8_t>(buffer, buffer + n)});
        p.work.notify_one();
        queued = true;
      }
    }
    // This far behind: the terminal answers again at the next request.
    if (!queued) faults().note(from, 120, "dropped", "the listener is too far behind");
  }
}

namespace {

// A boot network without a default route refuses 255.255.255.255 every time: told once, and again only after
// a request that went out in between.
bool limitedBroadcastFailing = false;

}  // namespace

bool vxcu_broadcastRequest() {
  faults().reportDue();  // what sources that went quiet still had to tell
  // Through the socket layer, as the per-interface sockets: a test puts its double there, and nothing leaves.
  vxsock::SocketLayer& net = vxsock::currentSocketLayer();
  const int request = net.udpSocket();
  if (request < 0 || !net.setBroadcast(request, true)) {
    report(70);
    if (request >= 0) net.closeSocket(request);
    return false;
  }
  const std::uint8_t byte = vxcRequestByte;
  bool sent = net.sendTo(request, 0xFFFFFFFFu, protocolPort, &byte, 1) == 1;
  if (!sent && !limitedBroadcastFailing) report(70);
  limitedBroadcastFailing = !sent;
  // Each interface's own broadcast reaches its terminals whether or not the limited broadcast went out.
  for (std::uint32_t i = 0; i < netInterfaces::count(); ++i) {
    const netInterface& ni = netInterfaces::at(i);
    if (net.sendTo(request, ni.ip | ~ni.mask, protocolPort, &byte, 1) == 1) sent = true;
    else report(79);
  }
  net.closeSocket(request);
  return sent;
}

void vxcu_start() {
  if (listenerSocket.isOpen()) {
    report(92);
    return;
  }
  vxcProtocol::loadSigningKey();
  if (!listenerSocket.bindUdp(0, protocolPort)) {
    listenerSocket.close();
    report(96);
    return;
  }
  // Every terminal answers the same request at once: room for a burst of hellos, so they queue
  // instead of being dropped while the listener records the first ones.
  ensureRecvBuffer(listenerSocket.descriptor, 1 << 20);
  try {
    for (int i = 0; i < checkerCount; ++i) std::thread(checkerThread).detach();
    std::thread(recorderThread).detach();
    std::thread(vxcu_listenThread).detach();
  } catch (...) {
    report(100);
    return;
  }
  if (!vxcu_broadcastRequest()) report(103);
}
