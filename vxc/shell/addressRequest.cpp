/*
 * Hands new addresses of the running console to root over a named pipe, and holds the client side
 * that asks for one. A server thread runs serve(), which waits for a peer, opens the next pipe
 * instance, answers the current peer and moves on. The handles and the stop flag are shared with
 * start and stop under one mutex, which serve() releases while it waits or answers. The two sides
 * agree on short texts: the request "address", and a reply of "address " plus the address,
 * "refused" or "failed".
 */
#include "vxc/shell/addressRequest.h"

#include "common/vxcLog.h"
#include "platform/win/pipe.h"

#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kSource = "addressRequest";
constexpr const char* kName = "\\\\.\\pipe\\vxc_address";
constexpr std::string_view kAsk = "address";
constexpr std::string_view kGiven = "address ";
constexpr std::string_view kRefused = "refused";
constexpr std::string_view kFailed = "failed";
// Two instances: the next one waits before the one being answered closes, so the name is never unserved
// between two requests.
constexpr std::uint32_t kInstances = 2;

std::mutex lock;
std::thread server;
bool stopping = false;
vxpipe::Handle current = vxpipe::invalid;  // waiting for a peer, or answering one
vxpipe::Handle next = vxpipe::invalid;     // waiting while current is answered
std::function<std::string()> makeAddress;

void answer(vxpipe::Handle h) {
  uid_t user = 0;
  // user starts as 0, which is root's number, so the result of peerUser has to be tested as well:
  // a failed query is refused.
  if (!vxpipe::peerUser(h, &user) || user != 0) {
    vxcLogAt(nullptr, kSource, __LINE__, "A new address was refused to user %u: only root may ask.", unsigned(user));
    vxpipe::write(h, kRefused.data(), std::uint32_t(kRefused.size()));
    return;
  }
  char request[32];
  std::uint32_t got = 0;
  // Only the exact seven bytes "address" count as a request. Anything else gets no reply, which
  // the asking side reports as a request ended without an answer (3).
  if (!vxpipe::read(h, request, sizeof request, &got) || std::string_view(request, got) != kAsk) return;
  const std::string address = makeAddress ? makeAddress() : std::string();
  if (address.empty()) {
    vxcLogAt("ERROR", kSource, __LINE__, "No new address could be made for root.");
    vxpipe::write(h, kFailed.data(), std::uint32_t(kFailed.size()));
    return;
  }
  const std::string reply = std::string(kGiven) + address;
  if (vxpipe::write(h, reply.data(), std::uint32_t(reply.size())))
    vxcLogAt(nullptr, kSource, __LINE__, "A new address was given to root; the one before it no longer opens a page.");
}

void serve() {
  std::unique_lock<std::mutex> g(lock);
  while (!stopping && current != vxpipe::invalid) {
    // A copy, because addressRequest_stop may set current to invalid while the lock is released.
    const vxpipe::Handle h = current;
    g.unlock();
    const bool connected = vxpipe::connect(h);
    g.lock();
    if (!connected || stopping) break;
    int error = 0;
    next = vxpipe::create(kName, kInstances, &error);
    // The peer already connected is still answered; the loop then ends because current becomes
    // invalid.
    if (next == vxpipe::invalid) vxcLogAt("ERROR", kSource, __LINE__, "The address requests stop (%d).", error);
    g.unlock();
    answer(h);
    g.lock();
    vxpipe::close(h);
    current = next;
    next = vxpipe::invalid;
  }
  // A stop during an answer leaves the instance meant for the following peer in current, and it is
  // closed here.
  for (vxpipe::Handle* h : {&current, &next}) {
    if (*h != vxpipe::invalid) vxpipe::close(*h);
    *h = vxpipe::invalid;
  }
}

}  // namespace

bool addressRequest_start(std::function<std::string()> newAddress) {
  std::lock_guard<std::mutex> g(lock);
  // A second start keeps the running thread and the first function; the new one is dropped.
  if (server.joinable()) return true;
  int error = 0;
  current = vxpipe::create(kName, kInstances, &error);
  if (current == vxpipe::invalid) {
    vxcLogAt("ERROR", kSource, __LINE__, "Address requests cannot be served at \"%s\" (%d).",
             vxpipe::socketPath(kName).c_str(), error);
    return false;
  }
  stopping = false;
  makeAddress = std::move(newAddress);
  try {
    // The new thread blocks on the lock until this function returns, so it sees all the state set
    // above.
    server = std::thread(serve);
  } catch (...) {
    vxpipe::close(current);
    current = vxpipe::invalid;
    vxcLogAt("ERROR", kSource, __LINE__, "The address request thread cannot start.");
    return false;
  }
  return true;
}

void addressRequest_stop() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> g(lock);
    if (!server.joinable()) return;
    stopping = true;
    // Closing wakes a wait for a peer and ends a request under way; the thread closes what is left.
    if (current != vxpipe::invalid) vxpipe::close(current);
    current = vxpipe::invalid;
    // Moving the thread out under the lock leaves server empty, so a second stop returns at once.
    ending = std::move(server);
  }
  // Joined without the lock: serve() must take it again before it can end, and holding it here
  // would deadlock.
  ending.join();
  std::lock_guard<std::mutex> g(lock);
  makeAddress = nullptr;
}

int addressRequest_ask(std::string& out) {
  int error = 0;
  const vxpipe::Handle h = vxpipe::open(kName, &error);
  if (h == vxpipe::invalid) {
    // A pipe that cannot be opened for lack of rights gives the same result as a "refused" reply.
    if (error == vxpipe::errAccessDenied) {
      out = "only root may ask the console for a new address";
      return 2;
    }
    out = "no console answers at " + vxpipe::socketPath(kName) + " (is it running, with this run folder?)";
    return 1;
  }
  char reply[4096];
  std::uint32_t got = 0;
  const bool asked = vxpipe::write(h, kAsk.data(), std::uint32_t(kAsk.size()));
  // A refusal comes before the request is read: it is there to read even when the write found the pipe closed.
  const bool answered = vxpipe::read(h, reply, sizeof reply, &got);
  vxpipe::close(h);
  const std::string_view text(reply, answered ? got : 0);
  // The prefix alone is not an address: a reply of exactly eight characters falls through to the
  // failure below.
  if (text.substr(0, kGiven.size()) == kGiven && text.size() > kGiven.size()) {
    out = std::string(text.substr(kGiven.size()));
    return 0;
  }
  if (text == kRefused) {
    out = "only root may ask the console for a new address";
    return 2;
  }
  out = asked && answered ? "the console could not make a new address (see its vxc.log)"
                          : "the console ended the request without an answer";
  return 3;
}
