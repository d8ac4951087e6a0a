#include "vxc/terminals/vxcu.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/fileio.h"
#include "common/fstream.h"
#include "common/netInterfaces.h"
#include "common/terminalID.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "common/vxc_protocol.h"
#include "platform/win/files.h"
#include "platform/win/sockets.h"

namespace {

constexpr const char* kSource = "vxcu";

fstream listenerSocket(true);
std::uint16_t protocolPort = vxcProtocolPort;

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

std::uint64_t keyOf(const MAC& mac) {
  std::uint64_t key = 0;
  for (int i = 0; i < 6; ++i) key = key << 8 | mac.byte(i);
  return key;
}

}  // namespace

void vxcu_forgetKnownFolders() { knownFolders.clear(); }

void vxcu_setPort(std::uint16_t port) { protocolPort = port; }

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

void checkerThread() {
  helloPipeline& p = pipeline();
  for (;;) {
    std::unique_lock<std::mutex> g(p.lock);
    p.work.wait(g, [&] { return !p.pending.empty(); });
    helloPipeline::datagram d = std::move(p.pending.front());
    p.pending.pop_front();
    g.unlock();
    helloPipeline::checked c;
    c.hello = vxcHello(d.from);
    c.ok = vxcProtocol::parseHello(c.hello, d.bytes.data(), d.bytes.size());
    if (!c.ok) report(11);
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
    if (c.ok) vxcu_recordHello(c.hello);
  }
}

}  // namespace

void vxcu_onAnnounce(const std::uint8_t* data, std::size_t length, std::uint32_t sourceAddress) {
  vxcHello hello(sourceAddress);
  if (!vxcProtocol::parseHello(hello, data, length)) {
    report(11);
    return;
  }
  vxcu_recordHello(hello);
}

void vxcu_recordHello(const vxcHello& hello) {
  std::lock_guard<std::mutex> turn(recordLock);
  terminalID record;
  record.initFromMAC(hello.mac);
  // The facts the update compares against: from the last hello while the folder is unchanged, else read
  // once, with one listing of the folder for every case-free file look-up. Only a changed fact is written.
  std::u16string folder;
  if (!record.filePath(folder)) {
    report(22);
    return;
  }
  const std::uint64_t key = keyOf(hello.mac);
  auto known = knownFolders.find(key);
  std::int64_t changed = 0;
  if (known != knownFolders.end() && vxfs::changeTime(folder, changed) && changed == known->second.changed) {
    record = known->second.facts;
  } else {
    folderListingScope listing(folder);
    record.load();
  }
  const terminalID stored = record;
  record.fillFromPacket(hello.item1, hello.ip, hello.name, hello.version, hello.platform);
  if (hello.genuine) record.isvarnex = 1;
  // A login is a fact from the network like the host and version: only printable text is kept.
  if (hello.login[0]) {
    if (terminalID::isCleanFact(hello.login, 63)) std::memcpy(record.lastLogin, hello.login, sizeof record.lastLogin);
    else vxcLogAt("ERROR", kSource, 28, "Hello login refused: not printable text.");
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
    if (knownFolders.size() >= knownFoldersLimit) knownFolders.clear();
    knownFolders[key] = knownFolder{stored, changed};
  }

  auto* seen = static_cast<std::uint8_t*>(vxMalloc(6));
  if (!seen) {
    report(36);
    return;
  }
  hello.mac.bytes(seen);
  // Sent, not posted: the listener waits for the main window, so the list follows the hellos in order.
  if (!vxwin::sendMessage(vxapp::mainWindow(), vxapp::msgTerminalSeen, 0, reinterpret_cast<vxwin::LPARAM>(seen)))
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
    std::lock_guard<std::mutex> g(p.lock);
    if (p.pending.size() + p.results.size() >= pipelineLimit) {
      report(120);  // this far behind: the terminal answers again at the next request
      continue;
    }
    p.pending.push_back({p.nextIn++, from, std::vector<std::uint8_t>(buffer, buffer + n)});
    p.work.notify_one();
  }
}

namespace {

// A boot network without a default route refuses 255.255.255.255 every time: told once, and again only after
// a request that went out in between.
bool limitedBroadcastFailing = false;

}  // namespace

bool vxcu_broadcastRequest() {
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
