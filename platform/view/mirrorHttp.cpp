#include "platform/view/mirrorHttp.h"

#include "platform/view/mirrorReport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace vxview {

std::string_view HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return {};
}

int HttpRequest::headerCount(std::string_view lowerName) const {
  int n = 0;
  for (const auto& h : headers) n += h.first == lowerName;
  return n;
}

const char* httpReason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
  }
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t listenKey = 0;
constexpr uint64_t wakeKey = 1;
constexpr int maxHeaderLines = 100;
constexpr size_t readChunk = 16 * 1024;

bool tokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool hasToken(std::string_view list, std::string_view token) {
  return anyListItem(list, [token](std::string_view item) { return sameName(item, token); });
}

// Parses the header block (without its closing empty line). 0 when it is a request we take, else the
// status that refuses it.
int parseHead(std::string_view block, HttpRequest& req) {
  size_t lineEnd = block.find("\r\n");
  std::string_view line = block.substr(0, lineEnd);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty() || method.size() > 16) return 400;
  for (char c : method)
    if (c < 'A' || c > 'Z') return 400;
  // Only the origin form: a path from the root, visible characters only.
  if (target.empty() || target.front() != '/' || target.size() > 4096) return 400;
  for (char c : target)
    if (c <= 0x20 || c >= 0x7f) return 400;
  if (version == "HTTP/1.0") req.http10 = true;
  else if (version != "HTTP/1.1") return 505;
  req.method = method;
  req.target = target;
  req.path = target.substr(0, target.find('?'));

  size_t pos = lineEnd == std::string_view::npos ? block.size() : lineEnd + 2;
  int lines = 0;
  while (pos < block.size()) {
    size_t end = block.find("\r\n", pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view h = block.substr(pos, end - pos);
    pos = end + 2;
    if (++lines > maxHeaderLines) return 431;
    size_t colon = h.find(':');
    if (colon == 0 || colon == std::string_view::npos) return 400;  // also a folded line (leading blank)
    std::string name;
    for (char c : h.substr(0, colon)) {
      if (!tokenChar(c)) return 400;
      name.push_back(lower(c));
    }
    std::string_view value = h.substr(colon + 1);
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7f) return 400;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    req.headers.emplace_back(std::move(name), std::string(value));
  }
  return 0;
}

// A request's body as its head frames it: the length it has, or the refusal (a status and its text). Bodies
// come with a length or not at all: chunked and encoded ones could outgrow any check of their size made
// before they are read.
struct BodyLength {
  size_t length = 0;
  int status = 0;  // 0: taken
  const char* text = nullptr;
};

BodyLength bodyLength(const HttpRequest& req, size_t maxBodyBytes) {
  auto refused = [](int status, const char* text) { return BodyLength{0, status, text}; };
  if (req.headerCount("transfer-encoding")) return refused(501, "Chunked request bodies are not taken.\n");
  std::string_view encoding = req.header("content-encoding");
  if (req.headerCount("content-encoding") > 1 || (!encoding.empty() && !hasToken(encoding, "identity")))
    return refused(415, "Encoded request bodies are not taken.\n");
  size_t length = 0;
  if (req.headerCount("content-length") > 1) return refused(400, "Malformed request.\n");
  if (std::string_view cl = req.header("content-length"); !cl.empty()) {
    if (cl.size() > 12) return refused(413, "Request body too large.\n");
    for (char ch : cl) {
      if (ch < '0' || ch > '9') return refused(400, "Malformed request.\n");
      length = length * 10 + static_cast<size_t>(ch - '0');
    }
  } else if (req.headerCount("content-length")) {
    return refused(400, "Malformed request.\n");
  }
  if (length > maxBodyBytes) return refused(413, "Request body too large.\n");
  return BodyLength{length, 0, nullptr};
}

}  // namespace

struct HttpLoop::Impl {
  enum class State { reading, body, writing, streaming };

  struct Conn {
    uint64_t key = 0;
    int fd = -1;
    State state = State::reading;
    bool dead = false;
    bool known = false;           // a request on it showed a secret
    bool peerDone = false;        // the peer sent its end: answer what is in, then close
    bool watchingOut = false;     // an answer waits for room in the socket
    uint32_t events = 0;          // what epoll watches for now
    bool requestStarted = false;  // a byte of the next request arrived
    bool closeAfterWrite = false;
    bool streamEnding = false;
    std::string in;
    size_t scanned = 0;  // bytes of `in` already searched for the header end
    std::string out;
    size_t outPos = 0;
    HttpRequest req;
    size_t bodyNeeded = 0;
    std::shared_ptr<HttpStream> stream;
    Clock::time_point since;         // accepted, or the last answer sent: the idle time counts from here
    Clock::time_point requestStart;  // the current request's first byte
    Clock::time_point answerStart;   // the current answer was made
    Clock::time_point lastWrite;     // the last bytes of a stream
  };

  HttpLimits limits;
  std::vector<std::pair<std::string, std::string>> defaults;
  HttpHandler* handler = nullptr;
  int listenFd = -1;
  int epollFd = -1;
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<int> open{0};
  std::atomic<int> peak{0};
  std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
  uint64_t nextKey = 2;
  bool listenPaused = false;
  Clock::time_point listenResume;

  void run();
  void acceptAll();
  bool evictForNewcomer();
  void onEvent(Conn& c, uint32_t events);
  void readSome(Conn& c);
  void process(Conn& c);
  // The request head at the start of `c.in`, once it is all there: parsed, its body's framing checked, and
  // admitted; true when its body is to be read next. Whatever refuses it answers it.
  bool takeHead(Conn& c);
  // The handler's admission of the request whose head was read: refused, it is answered now and its body
  // never read; taken, its body of `length` bytes is read next, after "100 Continue" when the peer waits.
  bool admit(Conn& c, size_t length);
  void refuse(Conn& c, int status, const char* text);
  void respond(Conn& c, HttpResponse& res);
  void flush(Conn& c);
  void pump(Conn& c);
  void interest(Conn& c);
  void close(Conn& c);
  void sweep();
  void expire(Clock::time_point now);
  int nextTimeoutMs(Clock::time_point now);
};

HttpLoop::HttpLoop() : impl_(std::make_unique<Impl>()) {}
HttpLoop::~HttpLoop() { stop(); }

bool HttpLoop::start(int listenFd, const HttpLimits& limits,
                     std::vector<std::pair<std::string, std::string>> defaultHeaders, HttpHandler* handler) {
  Impl& d = *impl_;
  if (d.thread.joinable()) return false;
  d.limits = limits;
  d.limits.maxConnections = std::max(1, limits.maxConnections);
  d.defaults = std::move(defaultHeaders);
  d.handler = handler;
  d.stopping = false;
  int flags = ::fcntl(listenFd, F_GETFL);
  if (flags < 0 || ::fcntl(listenFd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  d.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d.epollFd < 0 || d.wakeFd < 0) {
    mirrorReport(__LINE__, "no event loop for the mirror (%d)", errno);
    if (d.epollFd >= 0) ::close(d.epollFd);
    if (d.wakeFd >= 0) ::close(d.wakeFd);
    d.epollFd = d.wakeFd = -1;
    return false;
  }
  d.listenFd = listenFd;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = listenKey;
  ::epoll_ctl(d.epollFd, EPOLL_CTL_ADD, listenFd, &ev);
  ev.data.u64 = wakeKey;
  ::epoll_ctl(d.epollFd, EPOLL_CTL_ADD, d.wakeFd, &ev);
  d.thread = std::thread([&d] { d.run(); });
  return true;
}

void HttpLoop::stop() {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  d.stopping = true;
  wake();
  d.thread.join();
  ::close(d.epollFd);
  ::close(d.wakeFd);
  ::close(d.listenFd);
  d.epollFd = d.wakeFd = d.listenFd = -1;
}

void HttpLoop::wake() {
  Impl& d = *impl_;
  if (d.wakeFd < 0) return;
  uint64_t one = 1;
  // A full counter means a wake-up is pending anyway.
  [[maybe_unused]] ssize_t n = ::write(d.wakeFd, &one, sizeof one);
}

int HttpLoop::connectionCount() const { return impl_->open; }
int HttpLoop::peakConnections() const { return impl_->peak; }

void HttpLoop::Impl::run() {
  epoll_event events[64];
  while (!stopping) {
    int timeout = nextTimeoutMs(Clock::now());
    int n = ::epoll_wait(epollFd, events, 64, timeout);
    if (n < 0 && errno != EINTR) {
      mirrorReport(__LINE__, "the mirror's event loop failed (%d)", errno);
      break;
    }
    for (int i = 0; i < n && !stopping; ++i) {
      uint64_t key = events[i].data.u64;
      if (key == listenKey) {
        acceptAll();
      } else if (key == wakeKey) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
        for (auto& [k, c] : conns)
          if (!c->dead && c->state == State::streaming) pump(*c);
      } else {
        auto it = conns.find(key);
        if (it != conns.end() && !it->second->dead) onEvent(*it->second, events[i].events);
      }
    }
    sweep();
    expire(Clock::now());
    sweep();
  }
  for (auto& [k, c] : conns) close(*c);
  sweep();
}

int HttpLoop::Impl::nextTimeoutMs(Clock::time_point now) {
  Clock::time_point next = now + std::chrono::seconds(60);
  if (listenPaused) next = std::min(next, listenResume);
  for (const auto& [k, p] : conns) {
    const Conn& c = *p;
    switch (c.state) {
      case State::reading:
        next = std::min(next, c.requestStarted ? c.requestStart + std::chrono::milliseconds(limits.requestTimeoutMs)
                                               : c.since + std::chrono::milliseconds(limits.idleTimeoutMs));
        break;
      case State::body:
        next = std::min(next, c.requestStart + std::chrono::milliseconds(limits.requestTimeoutMs));
        break;
      case State::writing:
        next = std::min(next, c.answerStart + std::chrono::milliseconds(limits.answerTimeoutMs));
        break;
      case State::streaming: {
        int ms = c.outPos < c.out.size() ? limits.writeTimeoutMs : limits.pingIntervalMs;
        next = std::min(next, c.lastWrite + std::chrono::milliseconds(ms));
      } break;
    }
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
}

void HttpLoop::Impl::expire(Clock::time_point now) {
  if (listenPaused && now >= listenResume) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = listenKey;
    ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
    listenPaused = false;
  }
  auto after = [now](Clock::time_point t, int ms) { return now >= t + std::chrono::milliseconds(ms); };
  for (auto& [k, p] : conns) {
    Conn& c = *p;
    if (c.dead) continue;
    switch (c.state) {
      case State::reading:
        // A slow trickle of header bytes ends at the request's time limit, not at the idle one.
        if (c.requestStarted ? after(c.requestStart, limits.requestTimeoutMs) : after(c.since, limits.idleTimeoutMs))
          close(c);
        break;
      case State::body:
        if (after(c.requestStart, limits.requestTimeoutMs)) close(c);
        break;
      case State::writing:
        // The whole answer, however slowly the peer takes it: a trickle of reads does not stretch it.
        if (after(c.answerStart, limits.answerTimeoutMs)) close(c);
        break;
      case State::streaming:
        if (c.outPos < c.out.size()) {
          if (after(c.lastWrite, limits.writeTimeoutMs)) close(c);
        } else if (after(c.lastWrite, limits.pingIntervalMs)) {
          c.out = ": ping\n\n";
          c.outPos = 0;
          flush(c);
        }
        break;
    }
  }
}

bool HttpLoop::Impl::evictForNewcomer() {
  // The stranger that has held its slot longest in what it does now gives way: a peer that waits, sends
  // slowly or does not take its answer cannot keep a slot by doing so. What a peer without a secret controls
  // (how fast it reads or writes, how often it comes back) only makes its own connections newer, never
  // older than a page's. A known connection gives way only to keep a slot free, and only while idle.
  Conn* victim = nullptr;
  Clock::time_point victimSince{};
  for (int pass = 0; pass < 2 && !victim; ++pass) {
    for (auto& [k, p] : conns) {
      Conn& c = *p;
      if (c.dead || c.state == State::streaming || c.known != (pass == 1)) continue;
      Clock::time_point t;
      if (pass == 1) {
        if (c.state != State::reading || c.requestStarted || !c.in.empty()) continue;
        t = c.since;
      } else if (c.state == State::writing) {
        t = c.answerStart;
      } else {
        t = c.requestStarted ? c.requestStart : c.since;
      }
      if (!victim || t < victimSince) {
        victim = &c;
        victimSince = t;
      }
    }
  }
  if (!victim) return false;
  close(*victim);
  return true;
}

void HttpLoop::Impl::acceptAll() {
  // A few at a time: the connections already in are read between the turns, so a flood of newcomers
  // cannot push out a page's connection before its request was even looked at.
  for (int taken = 0; !stopping && taken < std::max(1, limits.acceptBatch); ++taken) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: make room if a waiting connection can give way, else wait a little
        // instead of spinning on a listener that stays readable.
        if (evictForNewcomer()) {
          sweep();
          continue;
        }
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
        listenPaused = true;
        listenResume = Clock::now() + std::chrono::milliseconds(100);
      }
      return;
    }
    if (open >= limits.maxConnections) {
      if (!evictForNewcomer()) {
        ::close(fd);
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly on a Unix socket
    auto c = std::make_unique<Conn>();
    c->key = nextKey++;
    c->fd = fd;
    c->since = c->lastWrite = Clock::now();
    c->events = EPOLLIN | EPOLLRDHUP;
    epoll_event ev{};
    ev.events = c->events;
    ev.data.u64 = c->key;
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    conns.emplace(c->key, std::move(c));
    int now = ++open;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    sweep();
  }
}

void HttpLoop::Impl::interest(Conn& c) {
  if (c.dead) return;
  // Nothing is read while an answer is under way: the next pipelined request waits in the peer's socket.
  uint32_t want = (c.peerDone || c.state == State::writing) ? 0u : uint32_t{EPOLLIN | EPOLLRDHUP};
  if (c.watchingOut) want |= EPOLLOUT;
  if (want == c.events) return;
  c.events = want;
  epoll_event ev{};
  ev.events = want;
  ev.data.u64 = c.key;
  ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
}

void HttpLoop::Impl::close(Conn& c) {
  if (c.dead) return;
  c.dead = true;
  ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  c.fd = -1;
  --open;
  if (c.stream) {
    auto stream = std::move(c.stream);
    stream->closed();
  }
}

void HttpLoop::Impl::sweep() {
  for (auto it = conns.begin(); it != conns.end();) {
    if (it->second->dead) it = conns.erase(it);
    else ++it;
  }
}

void HttpLoop::Impl::onEvent(Conn& c, uint32_t events) {
  // A hang-up while an answer is under way: nothing can reach the peer any more.
  if ((events & EPOLLERR) || ((events & EPOLLHUP) && (c.peerDone || c.state == State::writing))) {
    close(c);
    return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) readSome(c);
  if (!c.dead && (events & EPOLLOUT)) {
    flush(c);
    if (!c.dead && c.state == State::streaming) pump(c);
    if (!c.dead && c.state == State::reading && !c.in.empty()) process(c);
  }
}

void HttpLoop::Impl::readSome(Conn& c) {
  char buf[readChunk];
  while (!c.dead && !c.peerDone && c.state != State::writing) {
    // Past a header block or a body we would take, nothing more is read: the request is refused anyway.
    size_t room = c.state == State::body ? c.bodyNeeded + limits.maxHeaderBytes : limits.maxHeaderBytes + 1;
    if (c.state == State::streaming || c.in.size() >= room) {
      // A stream's peer has nothing to say; a pipelined surplus is more than we hold.
      if (c.state != State::streaming) {
        close(c);
        return;
      }
    }
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      if (c.state == State::streaming) continue;
      if (c.in.empty() && !c.requestStarted && c.state == State::reading) {
        c.requestStarted = true;
        c.requestStart = Clock::now();
      }
      c.in.append(buf, static_cast<size_t>(n));
      if (c.state == State::reading || c.state == State::body) process(c);
      continue;
    }
    if (n == 0) {
      c.peerDone = true;
      if (c.state == State::streaming || ((c.state == State::reading || c.state == State::body) && c.in.empty()) ||
          c.state == State::body) {
        close(c);
        return;
      }
      // Answer what came before the end, then close; stop watching a socket that stays readable.
      c.closeAfterWrite = true;
      interest(c);
      if (c.state == State::reading) {
        process(c);
        if (!c.dead && c.state == State::reading) close(c);  // an unfinished request
      }
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) close(c);
    return;
  }
}

void HttpLoop::Impl::refuse(Conn& c, int status, const char* text) {
  HttpResponse res;
  res.status = status;
  res.contentType = "text/plain; charset=utf-8";
  res.body = text;
  res.close = true;
  c.in.clear();
  respond(c, res);
}

void HttpLoop::Impl::process(Conn& c) {
  while (!c.dead && (c.state == State::reading || c.state == State::body)) {
    if (c.state == State::reading && !takeHead(c)) return;
    if (c.in.size() < c.bodyNeeded) return;
    c.req.body = c.in.substr(0, c.bodyNeeded);
    c.in.erase(0, c.bodyNeeded);
    HttpResponse res;
    handler->handle(c.req, res);
    respond(c, res);
  }
}

bool HttpLoop::Impl::takeHead(Conn& c) {
  if (c.in.empty()) return false;
  size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
  size_t end = c.in.find("\r\n\r\n", from);
  if (end == std::string::npos) {
    c.scanned = c.in.size();
    if (c.in.size() > limits.maxHeaderBytes) refuse(c, 431, "Request header too large.\n");
    return false;
  }
  c.scanned = 0;
  if (end + 4 > limits.maxHeaderBytes) {
    refuse(c, 431, "Request header too large.\n");
    return false;
  }
  c.req = HttpRequest{};
  int status = parseHead(std::string_view(c.in).substr(0, end), c.req);
  c.in.erase(0, end + 4);
  if (status) {
    refuse(c, status, "Malformed request.\n");
    return false;
  }
  BodyLength body = bodyLength(c.req, limits.maxBodyBytes);
  if (body.status) {
    refuse(c, body.status, body.text);
    return false;
  }
  return admit(c, body.length);
}

bool HttpLoop::Impl::admit(Conn& c, size_t length) {
  HttpResponse res;
  Admission admission = handler->admit(c.req, res);
  if (admission == Admission::known) c.known = true;
  if (admission == Admission::refused) {
    // The body, if any, is never read; the connection cannot go on past it.
    if (length || c.in.size()) res.close = true;
    c.in.clear();
    respond(c, res);
    return false;
  }
  c.bodyNeeded = length;
  c.state = State::body;
  if (length > c.in.size() && hasToken(c.req.header("expect"), "100-continue")) {
    static const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
    c.out.append(cont, sizeof cont - 1);
    flush(c);
    if (c.dead) return false;
  }
  return true;
}

void HttpLoop::Impl::respond(Conn& c, HttpResponse& res) {
  const HttpRequest& req = c.req;
  bool close = res.close || c.peerDone || req.http10 || hasToken(req.header("connection"), "close") || stopping;
  std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + httpReason(res.status) + "\r\n";
  // A header the answer sets itself replaces the default of that name.
  for (const auto& [name, value] : defaults) {
    bool own = false;
    for (const auto& h : res.headers) own = own || sameName(h.first, name);
    if (!own) head += name + ": " + value + "\r\n";
  }
  for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
  if (!res.contentType.empty()) head += "Content-Type: " + res.contentType + "\r\n";
  if (res.stream) {
    // The stream ends with the connection; no length, no chunks.
    head += "Connection: close\r\n\r\n";
  } else {
    // 204 and 304 have no body (a 304's length would be the kept file's).
    if (res.status != 204 && res.status != 304) head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  }
  c.out += head;
  if (req.method != "HEAD" && !res.stream && res.status != 204 && res.status != 304) c.out += res.body;
  c.lastWrite = c.answerStart = Clock::now();
  c.requestStarted = false;
  if (res.stream) {
    c.state = State::streaming;
    c.stream = std::move(res.stream);
    c.in.clear();
  } else {
    c.state = State::writing;
    c.closeAfterWrite = close;
  }
  flush(c);
  if (!c.dead && c.state == State::streaming) pump(c);
}

void HttpLoop::Impl::flush(Conn& c) {
  while (!c.dead && c.outPos < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
    if (n > 0) {
      c.outPos += static_cast<size_t>(n);
      c.lastWrite = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      c.watchingOut = true;
      interest(c);
      return;
    }
    close(c);
    return;
  }
  if (c.dead) return;
  c.out.clear();
  c.outPos = 0;
  c.watchingOut = false;
  if (c.state == State::writing) {
    if (c.closeAfterWrite) {
      close(c);
      return;
    }
    c.state = State::reading;
    c.since = Clock::now();
    if (!c.in.empty()) {
      // A pipelined request already waits; the caller takes it up.
      c.requestStarted = true;
      c.requestStart = c.since;
    }
  } else if (c.state == State::streaming && c.streamEnding) {
    close(c);
    return;
  }
  interest(c);
}

void HttpLoop::Impl::pump(Conn& c) {
  while (!c.dead && c.state == State::streaming && !c.streamEnding && c.stream &&
         c.out.size() - c.outPos < limits.streamBacklogBytes) {
    std::string more;
    bool goOn = c.stream->take(more);
    if (!goOn) c.streamEnding = true;
    if (more.empty() && goOn) return;
    if (c.outPos) {
      c.out.erase(0, c.outPos);
      c.outPos = 0;
    }
    c.out += more;
    flush(c);
    if (c.dead || c.watchingOut) return;
  }
}

}  // namespace vxview
