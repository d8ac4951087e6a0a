#include "platform/view/mirrorServer.h"

#include "platform/view/mirrorAccess.h"
#include "platform/view/mirrorAssets.h"
#include "platform/view/mirrorFiles.h"
#include "platform/view/mirrorReport.h"
#include "platform/win/msgwin.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vxview {

namespace {

// Listens on PATH, whose folder must be private: owned by us and writable by no one else. In a shared
// folder anyone could plant a file at the path (and stop us from starting) or a socket of their own.
// The socket is bound through the folder we checked (/proc/self/fd/N/NAME), so a rename of a folder on
// the way between the check and the bind leads nowhere else.
int listenUnix(const std::string& path, int& dirFd, std::string& name) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    mirrorReport(__LINE__, "no socket name in %s", path.c_str());
    return -1;
  }
  dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    mirrorReport(__LINE__, "cannot open the socket's folder %s (%d)", folder.c_str(), errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(dirFd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    mirrorReport(__LINE__, "the socket's folder %s is not private (it must be ours and writable by no one else)",
                 folder.c_str());
    ::close(dirFd);
    dirFd = -1;
    return -1;
  }
  // A socket left by an earlier run of ours is replaced; anything else there is not ours to remove.
  struct stat old {};
  if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(old.st_mode) || ::unlinkat(dirFd, name.c_str(), 0) != 0) {
      mirrorReport(__LINE__, "%s is there already and is no socket of ours", path.c_str());
      ::close(dirFd);
      dirFd = -1;
      return -1;
    }
  }
  sockaddr_un addr{};
  std::string via = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
  struct stat proc {};
  if (::stat(("/proc/self/fd/" + std::to_string(dirFd)).c_str(), &proc) != 0) via = path;  // no /proc
  if (via.size() >= sizeof addr.sun_path) {
    mirrorReport(__LINE__, "the socket name %s is too long", path.c_str());
    ::close(dirFd);
    dirFd = -1;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::close(dirFd);
    dirFd = -1;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  via.copy(addr.sun_path, via.size());
  mode_t mask = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(mask);
  if (rc != 0 || ::listen(fd, 128) != 0) {
    mirrorReport(__LINE__, "cannot listen on %s (%d)", path.c_str(), errno);
    ::close(fd);
    ::close(dirFd);
    dirFd = -1;
    return -1;
  }
  return fd;
}

int listenTcp(const std::string& host, int port, int& bound) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  std::string name = host == "localhost" ? "127.0.0.1" : host;
  if (::inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
  } else {
    errno = EINVAL;
    return -1;
  }
  int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 128) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  sockaddr_storage got{};
  socklen_t gotLen = sizeof got;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &gotLen);
  bound = ntohs(got.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&got)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&got)->sin6_port);
  return fd;
}

constexpr const char* pageShell = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width\">"
                                  "<title>Varnex</title>"
                                  "<link rel=\"stylesheet\" href=\"/mirror.css\">"
                                  "<script src=\"/mirror.js\" defer></script>"
                                  "</head><body class=\"vx-desktop\"></body></html>\n";

// Help pages may style themselves, but run no script at all.
constexpr const char* docsPolicy =
    "default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void plain(HttpResponse& res, int status, std::string text) {
  res.status = status;
  res.contentType = "text/plain; charset=utf-8";
  res.body = std::move(text);
}

// A file the browser may keep is checked again on each load: its tag is a digest of its bytes (FNV-1a, 64
// bits), and a request that names the same tag gets "304 Not Modified" without the bytes. The browser then
// also keeps what it made of the file (a script's compiled code, a font's faces).
std::string contentTag(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string tag = "\"";
  for (int shift = 60; shift >= 0; shift -= 4) tag.push_back(digits[(h >> shift) & 15]);
  tag.push_back('"');
  return tag;
}

// Whether a request's If-None-Match names `tag` (a list of tags, weak ones included, or "*").
bool tagNamed(std::string_view header, std::string_view tag) {
  return anyListItem(header, [tag](std::string_view one) {
    if (one.starts_with("W/")) one.remove_prefix(2);
    return one == "*" || one == tag;
  });
}

// The answer for a file the browser may keep: the bytes, or 304 when the browser holds them already. `tag` is
// the bytes' own, when known.
void keepable(const HttpRequest& req, HttpResponse& res, std::string tag = {}) {
  if (tag.empty()) tag = contentTag(res.body);
  res.headers.emplace_back("Cache-Control", "no-cache");
  if (tagNamed(req.header("if-none-match"), tag)) {
    res.status = 304;
    res.body.clear();
  }
  res.headers.emplace_back("ETag", std::move(tag));
}

}  // namespace

struct MirrorServer::Impl : HttpHandler {
  struct Stream : HttpStream {
    Impl* owner = nullptr;
    uint64_t page = 0;        // the page's identity: its input carries it, its acknowledgements name it
    bool introduced = false;  // the stream's first message, telling the page its number, went out
    bool refused = false;     // one tab too many: it is told so, and the stream ends
    std::deque<std::string> queue;
    size_t queuedBytes = 0;
    bool hasFull = false;
    bool lastFull = false;  // got the state the last publishFull sent

    bool take(std::string& out) override {
      std::lock_guard<std::mutex> lock(owner->mutex);
      if (refused) {
        out = "event: refused\ndata: " + std::to_string(owner->config.maxStreams) + "\n\n";
        return false;
      }
      if (!introduced) {
        // A reloaded page or a second tab numbers its input from 1 again; the number it gets here
        // keeps its acknowledgements apart from every other page's.
        introduced = true;
        out = "event: page\ndata: " + std::to_string(page) + "\n\n";
      }
      if (owner->stopping) return false;
      // Batches go out after the time they leave on the input clock: the page reckons from it when its keys and
      // clicks were made on this clock (see inputDate).
      if (!queue.empty()) out += "event: clock\ndata: " + std::to_string(vxwin::inputClockNow()) + "\n\n";
      for (const std::string& msg : queue) {
        out += "data: ";
        out += msg;
        out += "\n\n";
      }
      queue.clear();
      queuedBytes = 0;
      return true;
    }
    void closed() override {
      std::lock_guard<std::mutex> lock(owner->mutex);
      std::erase_if(owner->streams, [this](const std::shared_ptr<Stream>& s) { return s.get() == this; });
    }
  };

  HttpLoop loop;
  MirrorServerConfig config;
  SessionKeys keys;
  InputSink sink;
  FullStateRequest fullRequest;
  bool isRunning = false;
  int boundPort = 0;
  int policyPort = 0;
  int socketDir = -1;
  std::string socketName;

  std::mutex mutex;
  std::vector<std::shared_ptr<Stream>> streams;
  bool stopping = false;
  uint64_t lastPage = 0;  // every stream gets the next number, also across a stop and start
  std::atomic<uint64_t> published{0};

  // Appends `batches` to the queue of each stream `takes` says yes to (asked under the lock, it may reset the
  // stream's queue first), then wakes the loop.
  template <class Takes>
  void queueFor(const std::vector<std::string>& batches, Takes&& takes) {
    size_t bytes = 0;
    for (const auto& b : batches) bytes += b.size();
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto& s : streams) {
        if (!takes(*s)) continue;
        for (const auto& b : batches) s->queue.push_back(b);
        s->queuedBytes += bytes;
      }
      published += bytes;
    }
    loop.wake();
  }

  // A stream that falls this far behind is resynchronised with the full state instead.
  static constexpr size_t maxQueuedBytes = 32u << 20;

  Admission admit(const HttpRequest& req, HttpResponse& res) override;
  void handle(const HttpRequest& req, HttpResponse& res) override;
  void events(HttpResponse& res);
  void input(const HttpRequest& req, HttpResponse& res);
  void file(const std::string& root, std::string_view rel, bool docs, const HttpRequest& req, HttpResponse& res);
  static void secure(HttpResponse& res);
};

MirrorServer::MirrorServer() : impl_(std::make_unique<Impl>()) {}

MirrorServer::~MirrorServer() { stop(); }

void MirrorServer::setInputSink(InputSink sink) { impl_->sink = std::move(sink); }
void MirrorServer::setFullStateRequest(FullStateRequest request) { impl_->fullRequest = std::move(request); }

void MirrorServer::Impl::secure(HttpResponse& res) {
  for (const auto& h : res.headers)
    if (h.first == "Content-Security-Policy") return;
  res.headers.emplace_back("Content-Security-Policy", std::string(contentSecurityPolicy));
}

Admission MirrorServer::Impl::admit(const HttpRequest& req, HttpResponse& res) {
  AccessRequest ar{req.method, req.header("host"), req.header("origin"), req.header("sec-fetch-site")};
  if (req.headerCount("host") != 1 || req.headerCount("origin") > 1) ar.host = {};
  switch (checkAccess(policyPort, ar)) {
    case AccessVerdict::allowed: break;
    case AccessVerdict::foreignHost:
      plain(res, 421, "Unknown host.\n");
      secure(res);
      return Admission::refused;
    case AccessVerdict::foreignOrigin:
      plain(res, 403, "Cross-site request refused.\n");
      secure(res);
      return Admission::refused;
  }
  const std::string& path = req.path;
  bool get = req.method == "GET" || req.method == "HEAD";
  bool open = path == "/" || path == "/mirror.js" || path == "/mirror.css" || path == "/favicon.ico" ||
              path.rfind("/res/", 0) == 0 || path.rfind("/docs/", 0) == 0;
  if (open) {
    if (get) return Admission::open;
    plain(res, 405, "Method not allowed.\n");
  } else if (path == "/session") {
    // The launch key valid now is a secret too: a new tab that holds it keeps its slot. A wrong one is
    // still answered (and refused) by the handler.
    std::string_view launch = req.header("x-vxc-launch");
    if (req.method == "POST" && !launch.empty())
      return secretsEqual(launch, keys.launchKey()) ? Admission::known : Admission::open;
    plain(res, req.method == "POST" ? 403 : 405, "Open the address the console printed.\n");
  } else if (path == "/events" || path == "/input" || path == "/address") {
    bool method = path == "/events" ? req.method == "GET" : req.method == "POST";
    // Only a script of our own page holds its secret and puts it in a header; the browser adds nothing
    // of the kind to a request by itself, and a cookie would have been sent to every local port.
    if (method && keys.pageKnown(req.header("x-vxc-page"))) return Admission::known;
    if (method) plain(res, 403, "Open the address the console printed (this page holds no valid key).\n");
    else plain(res, 405, "Method not allowed.\n");
  } else {
    plain(res, 404, "Not found.\n");
  }
  secure(res);
  return Admission::refused;
}

void MirrorServer::Impl::handle(const HttpRequest& req, HttpResponse& res) {
  const std::string& path = req.path;
  if (path == "/") {
    res.contentType = "text/html; charset=utf-8";
    res.body = pageShell;
  } else if (path == "/mirror.js") {
    res.contentType = "text/javascript; charset=utf-8";
    res.body = mirrorScript();
    static const std::string scriptTag = contentTag(mirrorScript());
    keepable(req, res, scriptTag);
  } else if (path == "/mirror.css") {
    res.contentType = "text/css; charset=utf-8";
    res.body = mirrorStyle();
    static const std::string styleTag = contentTag(mirrorStyle());
    keepable(req, res, styleTag);
  } else if (path == "/favicon.ico") {
    res.status = 204;
  } else if (path.rfind("/res/", 0) == 0) {
    file(config.resourceDir, std::string_view(path).substr(5), false, req, res);
  } else if (path.rfind("/docs/", 0) == 0) {
    file(config.docsDir, std::string_view(path).substr(6), true, req, res);
  } else if (path == "/session") {
    std::string page = keys.exchange(req.header("x-vxc-launch"));
    if (page.empty()) plain(res, 403, "This address was used already; open the one the console printed last.\n");
    else {
      res.contentType = "application/json";
      res.body = "{\"page\":\"" + page + "\"}";
    }
  } else if (path == "/address") {
    std::string key = keys.renewLaunch();
    if (key.empty()) plain(res, 503, "No randomness for a new key.\n");
    else {
      res.contentType = "application/json";
      res.body = "{\"address\":\"/#" + key + "\"}";
    }
  } else if (path == "/events") {
    events(res);
  } else if (path == "/input") {
    input(req, res);
  } else {
    plain(res, 404, "Not found.\n");
  }
  secure(res);
}

void MirrorServer::Impl::file(const std::string& root, std::string_view rel, bool docs, const HttpRequest& req,
                              HttpResponse& res) {
  const char* type = servedFileType(rel, docs);
  std::string data;
  if (root.empty() || !type || !readServedFile(root, rel, data)) {
    plain(res, 404, "Not found.\n");
    return;
  }
  res.contentType = type;
  res.body = std::move(data);
  // Ranges are not served: a request for many of them gets the file once.
  res.headers.emplace_back("Accept-Ranges", "none");
  // The skin's pictures and fonts and the help pages hold no secret: the browser checks them again when a page
  // loads and keeps them for that page, instead of fetching a picture again each time an element shows it.
  keepable(req, res);
  if (docs && std::strncmp(type, "text/html", 9) == 0) res.headers.emplace_back("Content-Security-Policy", docsPolicy);
}

void MirrorServer::Impl::events(HttpResponse& res) {
  auto stream = std::make_shared<Stream>();
  stream->owner = this;
  bool refused;
  {
    // Tabs beyond the limit are told so; pushing out the oldest would only make two tabs take turns
    // throwing each other out.
    std::lock_guard<std::mutex> lock(mutex);
    refused = static_cast<int>(streams.size()) >= std::max(1, config.maxStreams);
    stream->refused = refused;
    if (!refused) {
      stream->page = ++lastPage;
      streams.push_back(stream);
    }
  }
  res.contentType = "text/event-stream";
  res.headers.emplace_back("X-Accel-Buffering", "no");
  res.stream = stream;
  if (!refused && fullRequest) fullRequest();
}

void MirrorServer::Impl::input(const HttpRequest& req, HttpResponse& res) {
  std::string_view type = req.header("content-type");
  if (type.rfind("application/json", 0) != 0) {
    plain(res, 415, "JSON expected.\n");
    return;
  }
  MirrorInput event;
  std::string why;
  if (!decodeInput(req.body, event, &why)) {
    plain(res, 400, "Bad input event: " + why + "\n");
    return;
  }
  event.at = inputDate(event, vxwin::inputClockNow());
  if (!sink || !sink(event)) {
    plain(res, 503, "The console is not taking input.\n");
    return;
  }
  res.status = 204;
}

bool MirrorServer::start(const MirrorServerConfig& config) {
  Impl& d = *impl_;
  if (d.isRunning) return true;
  d.config = config;
  if (!config.token.empty() && !validLaunchKey(config.token)) {
    mirrorReport(__LINE__, "the given access key is not 16 to 128 letters, digits, '_' or '-'");
    return false;
  }
  if (!d.keys.reset(config.token)) {
    mirrorReport(__LINE__, "no randomness for the access key (%d)", errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stopping = false;
  }
  int fd;
  if (!config.unixSocket.empty()) {
    fd = listenUnix(config.unixSocket, d.socketDir, d.socketName);
    if (fd < 0) return false;
    d.boundPort = 0;
    d.policyPort = 0;  // the browser reaches us through a relay whose port we do not know
  } else {
    fd = listenTcp(config.host, config.port, d.boundPort);
    if (fd < 0) {
      mirrorReport(__LINE__, "cannot listen on %s:%d (%d)", config.host.c_str(), config.port, errno);
      return false;
    }
    d.policyPort = d.boundPort;
  }
  HttpLimits limits = config.limits;
  limits.maxBodyBytes = std::min(limits.maxBodyBytes, maxInputBody);
  std::vector<std::pair<std::string, std::string>> defaults = {
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", "no-store"},
  };
  if (!d.loop.start(fd, limits, std::move(defaults), &d)) {
    mirrorReport(__LINE__, "cannot start the mirror's event loop (%d)", errno);
    ::close(fd);
    if (d.socketDir >= 0) {
      ::unlinkat(d.socketDir, d.socketName.c_str(), 0);
      ::close(d.socketDir);
      d.socketDir = -1;
    }
    return false;
  }
  d.isRunning = true;
  return true;
}

void MirrorServer::stop() {
  Impl& d = *impl_;
  if (!d.isRunning) return;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stopping = true;
  }
  d.loop.stop();
  if (d.socketDir >= 0) {
    ::unlinkat(d.socketDir, d.socketName.c_str(), 0);
    ::close(d.socketDir);
    d.socketDir = -1;
  }
  d.isRunning = false;
}

bool MirrorServer::running() const { return impl_->isRunning; }
int MirrorServer::port() const { return impl_->boundPort; }
std::string MirrorServer::token() const { return impl_->keys.launchKey(); }

std::string MirrorServer::url() const { return addressOf(impl_->keys.launchKey()); }

std::string MirrorServer::newAddress() {
  std::string key = impl_->keys.renewLaunch();
  return key.empty() ? std::string() : addressOf(key);
}

std::string MirrorServer::addressOf(const std::string& key) const {
  const Impl& d = *impl_;
  if (!d.config.unixSocket.empty()) return "unix:" + d.config.unixSocket + " /#" + key;
  std::string host = d.config.host.find(':') != std::string::npos ? "[" + d.config.host + "]" : d.config.host;
  return "http://" + host + ":" + std::to_string(d.boundPort) + "/#" + key;
}

void MirrorServer::publish(std::string batch) {
  Impl& d = *impl_;
  bool resync = false;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (auto& s : d.streams) {
      if (!s->hasFull) continue;
      if (s->queuedBytes + batch.size() > Impl::maxQueuedBytes) {
        s->queue.clear();
        s->queuedBytes = 0;
        s->hasFull = false;
        resync = true;
        continue;
      }
      s->queuedBytes += batch.size();
      s->queue.push_back(batch);
    }
    d.published += batch.size();
  }
  d.loop.wake();
  if (resync && d.fullRequest) d.fullRequest();
}

void MirrorServer::publishFull(std::string state) {
  std::vector<std::string> batches;
  batches.push_back(std::move(state));
  publishFull(std::move(batches));
}

void MirrorServer::publishFull(std::vector<std::string> batches) {
  impl_->queueFor(batches, [](Impl::Stream& s) {
    s.lastFull = !s.hasFull;
    if (s.hasFull) return false;
    s.queue.clear();
    s.queuedBytes = 0;
    s.hasFull = true;
    return true;
  });
}

void MirrorServer::publishAfterFull(std::vector<std::string> batches) {
  impl_->queueFor(batches, [](const Impl::Stream& s) { return s.lastFull && s.hasFull; });
}

uint64_t MirrorServer::bytesPublished() const { return impl_->published; }

int MirrorServer::streamCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->streams.size());
}

int MirrorServer::connectionCount() const { return impl_->loop.connectionCount(); }
int MirrorServer::peakConnections() const { return impl_->loop.peakConnections(); }

}  // namespace vxview
