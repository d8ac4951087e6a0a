#include "platform/view/mirrorServer.h"

#include "platform/view/mirrorAccess.h"
#include "platform/view/mirrorAssets.h"
#include "platform/view/mirrorReport.h"

#include <httplib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vxview {

namespace {

// cpp-httplib of this system has no Unix-socket listener of its own; it serves any listening
// socket it is handed, so we make that socket ourselves.
class httpServer : public httplib::Server {
 public:
  bool adoptListeningSocket(int fd) {
    if (svr_sock_ != INVALID_SOCKET) return false;
    svr_sock_ = fd;
    return true;
  }
};

int listenUnix(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A socket file left by an earlier run is replaced; any other kind of file is not ours to remove.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, path.size());
  mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::listen(fd, 64) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Skin files: plain relative names only, no way out of the folder.
bool safeResourcePath(const std::string& path) {
  if (path.empty() || path.size() > 255 || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == ".." || part.front() == '.') return false;
    for (char c : part) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

// Opens folder by folder without following links, so nothing placed in the skin folder leads out of it.
bool readResource(const std::string& root, const std::string& rel, std::string& out) {
  constexpr off_t maxResource = 16 << 20;
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  size_t start = 0;
  int fd = -1;
  while (true) {
    size_t end = rel.find('/', start);
    std::string part = rel.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool last = end == std::string::npos;
    int next = ::openat(dir, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY));
    ::close(dir);
    if (next < 0) return false;
    if (last) {
      fd = next;
      break;
    }
    dir = next;
    start = end + 1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxResource) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

const char* resourceType(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".css", "text/css; charset=utf-8"}, {".png", "image/png"},   {".gif", "image/gif"},
      {".jpg", "image/jpeg"},              {".jpeg", "image/jpeg"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},            {".woff", "font/woff"},  {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
  };
  for (const auto& [ext, type] : types) {
    size_t n = std::char_traits<char>::length(ext);
    if (path.size() > n && path.compare(path.size() - n, n, ext) == 0) return type;
  }
  return nullptr;
}

constexpr const char* pageShell =
    "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width\">"
    "<title>Varnex</title>"
    "<link rel=\"stylesheet\" href=\"/mirror.css\">"
    "<script src=\"/mirror.js\" defer></script>"
    "</head><body class=\"vx-desktop\"></body></html>\n";

}  // namespace

struct mirrorServer::Impl {
  struct Stream {
    uint64_t page = 0;      // the page's identity: its input carries it, its acknowledgements name it
    bool introduced = false;  // the stream's first message, telling the page its number, went out
    std::deque<std::string> queue;
    size_t queuedBytes = 0;
    bool hasFull = false;
    bool evicted = false;
  };

  httpServer http;
  std::thread thread;
  MirrorServerConfig config;
  AccessPolicy policy;
  InputSink sink;
  FullStateRequest fullRequest;
  std::atomic<bool> isRunning{false};
  std::atomic<bool> listenEnded{false};
  int boundPort = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::shared_ptr<Stream>> streams;
  bool stopping = false;
  uint64_t lastPage = 0;  // every stream gets the next number, also across a stop and start
  std::atomic<uint64_t> published{0};

  // A stream that falls this far behind is resynchronised with the full state instead.
  static constexpr size_t maxQueuedBytes = 32u << 20;

  void routes();
  bool access(const httplib::Request& req, httplib::Response& res);
  void events(const httplib::Request& req, httplib::Response& res);
  void input(const httplib::Request& req, httplib::Response& res);
  void resource(const httplib::Request& req, httplib::Response& res);
};

mirrorServer::mirrorServer() : impl_(std::make_unique<Impl>()) {}

mirrorServer::~mirrorServer() { stop(); }

void mirrorServer::setInputSink(InputSink sink) { impl_->sink = std::move(sink); }
void mirrorServer::setFullStateRequest(FullStateRequest request) { impl_->fullRequest = std::move(request); }

bool mirrorServer::Impl::access(const httplib::Request& req, httplib::Response& res) {
  std::string host = req.get_header_value("Host");
  std::string origin = req.get_header_value("Origin");
  std::string site = req.get_header_value("Sec-Fetch-Site");
  std::string cookie = req.get_header_value("Cookie");
  std::string token = req.get_param_value("token");
  AccessRequest ar{req.method, host, origin, site, cookie, token};
  switch (checkAccess(policy, ar)) {
    case AccessVerdict::allowed:
      return true;
    case AccessVerdict::exchangeToken:
      // The token leaves the address bar at once; from here on the cookie speaks for the tab.
      res.set_header("Set-Cookie", sessionCookie(policy.sessionSecret));
      res.set_redirect("/", 303);
      return false;
    case AccessVerdict::foreignHost:
      res.status = 421;
      res.set_content("Unknown host.\n", "text/plain; charset=utf-8");
      return false;
    case AccessVerdict::foreignOrigin:
      res.status = 403;
      res.set_content("Cross-site request refused.\n", "text/plain; charset=utf-8");
      return false;
    case AccessVerdict::noSession:
      res.status = 403;
      res.set_content("Open the address the console printed (it holds the access token).\n",
                      "text/plain; charset=utf-8");
      return false;
  }
  return false;
}

void mirrorServer::Impl::routes() {
  http.set_default_headers({
      {"Content-Security-Policy", std::string(contentSecurityPolicy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", "no-store"},
  });
  http.set_payload_max_length(maxInputBody);
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return access(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(pageShell, "text/html; charset=utf-8");
  });
  http.Get("/mirror.js", [](const httplib::Request&, httplib::Response& res) {
    std::string_view s = mirrorScript();
    res.set_content(s.data(), s.size(), "text/javascript; charset=utf-8");
  });
  http.Get("/mirror.css", [](const httplib::Request&, httplib::Response& res) {
    std::string_view s = mirrorStyle();
    res.set_content(s.data(), s.size(), "text/css; charset=utf-8");
  });
  http.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  http.Get("/events", [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
  http.Post("/input", [this](const httplib::Request& req, httplib::Response& res) { input(req, res); });
  http.Get(R"(/res/(.+))", [this](const httplib::Request& req, httplib::Response& res) { resource(req, res); });
}

void mirrorServer::Impl::events(const httplib::Request&, httplib::Response& res) {
  auto stream = std::make_shared<Stream>();
  {
    // The newest page wins: a stream whose tab was closed or reloaded is only noticed at its next write,
    // and a refused stream would make the browser give up for good.
    std::lock_guard<std::mutex> lock(mutex);
    while (!streams.empty() && static_cast<int>(streams.size()) >= std::max(1, config.maxStreams)) {
      streams.front()->evicted = true;
      streams.erase(streams.begin());
    }
    stream->page = ++lastPage;
    streams.push_back(stream);
  }
  wake.notify_all();
  if (fullRequest) fullRequest();

  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream](size_t, httplib::DataSink& sink) {
        if (!stream->introduced) {
          // A reloaded page or a second tab numbers its input from 1 again; the number it gets here
          // keeps its acknowledgements apart from every other page's.
          stream->introduced = true;
          std::string hello = "event: page\ndata: " + std::to_string(stream->page) + "\n\n";
          return sink.write(hello.data(), hello.size());
        }
        std::deque<std::string> batch;
        {
          std::unique_lock<std::mutex> lock(mutex);
          wake.wait_for(lock, std::chrono::seconds(15),
                        [&] { return stopping || stream->evicted || !stream->queue.empty(); });
          if (stopping || stream->evicted) return false;
          batch.swap(stream->queue);
          stream->queuedBytes = 0;
        }
        if (batch.empty()) {
          // A comment line keeps proxies and the browser from timing the stream out.
          static const char ping[] = ": ping\n\n";
          return sink.write(ping, sizeof ping - 1);
        }
        std::string out;
        for (const std::string& msg : batch) {
          out += "data: ";
          out += msg;
          out += "\n\n";
        }
        return sink.write(out.data(), out.size());
      },
      [this, stream](bool) {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase(streams, stream);
      });
}

void mirrorServer::Impl::input(const httplib::Request& req, httplib::Response& res) {
  std::string type = req.get_header_value("Content-Type");
  if (type.rfind("application/json", 0) != 0) {
    res.status = 415;
    res.set_content("JSON expected.\n", "text/plain; charset=utf-8");
    return;
  }
  MirrorInput event;
  std::string why;
  if (!decodeInput(req.body, event, &why)) {
    res.status = 400;
    res.set_content("Bad input event: " + why + "\n", "text/plain; charset=utf-8");
    return;
  }
  if (!sink || !sink(event)) {
    res.status = 503;
    res.set_content("The console is not taking input.\n", "text/plain; charset=utf-8");
    return;
  }
  res.status = 204;
}

void mirrorServer::Impl::resource(const httplib::Request& req, httplib::Response& res) {
  std::string rel = req.matches[1];
  const char* type = resourceType(rel);
  if (config.resourceDir.empty() || !safeResourcePath(rel) || !type) {
    res.status = 404;
    return;
  }
  std::string data;
  if (!readResource(config.resourceDir, rel, data)) {
    res.status = 404;
    return;
  }
  res.set_content(data, type);
}

bool mirrorServer::start(const MirrorServerConfig& config) {
  Impl& d = *impl_;
  if (d.isRunning) return true;
  d.config = config;
  d.policy.token = config.token.empty() ? makeSecret() : config.token;
  d.policy.sessionSecret = makeSecret();
  if (d.policy.token.empty() || d.policy.sessionSecret.empty()) {
    mirrorReport(__LINE__, "no randomness for the access token (%d)", errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stopping = false;
  }
  d.routes();

  if (!config.unixSocket.empty()) {
    int fd = listenUnix(config.unixSocket);
    if (fd < 0 || !d.http.adoptListeningSocket(fd)) {
      mirrorReport(__LINE__, "cannot listen on %s (%d)", config.unixSocket.c_str(), errno);
      if (fd >= 0) ::close(fd);
      return false;
    }
    d.boundPort = 0;
    d.policy.port = 0;  // the browser reaches us through a relay whose port we do not know
  } else if (config.port == 0) {
    d.boundPort = d.http.bind_to_any_port(config.host);
    if (d.boundPort <= 0) {
      mirrorReport(__LINE__, "cannot listen on %s (%d)", config.host.c_str(), errno);
      return false;
    }
    d.policy.port = d.boundPort;
  } else {
    if (!d.http.bind_to_port(config.host, config.port)) {
      mirrorReport(__LINE__, "cannot listen on %s:%d (%d)", config.host.c_str(), config.port, errno);
      return false;
    }
    d.boundPort = config.port;
    d.policy.port = config.port;
  }
  d.isRunning = true;
  d.listenEnded = false;
  d.thread = std::thread([&d] {
    d.http.listen_after_bind();
    d.listenEnded = true;
  });
  // The library's stop() does nothing until its loop runs; a stop right after start must not be lost.
  while (!d.http.is_running() && !d.listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void mirrorServer::stop() {
  Impl& d = *impl_;
  if (!d.isRunning) return;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stopping = true;
  }
  d.wake.notify_all();
  d.http.stop();
  if (d.thread.joinable()) d.thread.join();
  if (!d.config.unixSocket.empty()) ::unlink(d.config.unixSocket.c_str());
  d.isRunning = false;
}

bool mirrorServer::running() const { return impl_->isRunning; }
int mirrorServer::port() const { return impl_->boundPort; }
const std::string& mirrorServer::token() const { return impl_->policy.token; }

std::string mirrorServer::url() const {
  const Impl& d = *impl_;
  if (!d.config.unixSocket.empty()) return "unix:" + d.config.unixSocket + " /?token=" + d.policy.token;
  std::string host = d.config.host.find(':') != std::string::npos ? "[" + d.config.host + "]" : d.config.host;
  return "http://" + host + ":" + std::to_string(d.boundPort) + "/?token=" + d.policy.token;
}

void mirrorServer::publish(std::string batch) {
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
  d.wake.notify_all();
  if (resync && d.fullRequest) d.fullRequest();
}

void mirrorServer::publishFull(std::string state) {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (auto& s : d.streams) {
      if (s->hasFull) continue;
      s->queue.clear();
      s->queue.push_back(state);
      s->queuedBytes = state.size();
      s->hasFull = true;
    }
    d.published += state.size();
  }
  d.wake.notify_all();
}

uint64_t mirrorServer::bytesPublished() const { return impl_->published; }

int mirrorServer::streamCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return static_cast<int>(impl_->streams.size());
}

}  // namespace vxview
