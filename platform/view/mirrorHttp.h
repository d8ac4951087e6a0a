// The browser mirror's HTTP/1.1 server: one thread with one event loop over non-blocking sockets, so no
// connection, however slow, silent or large, holds anything that another request needs. Every resource
// a peer can make us spend before it has shown a secret is bounded: connections, header bytes and time,
// body bytes (Content-Length only; chunked and encoded bodies are refused), idle time, and the time an
// answer may take to go out.
//
// Output: a connection has one answer under way at most. While it is not all sent, nothing more is read
// from the connection (pipelined requests wait in the peer's socket), so a peer that does not read makes
// us hold one answer, never the answers of everything it sent.
//
// Slots: a connection on which a request showed a secret (the handler says so) is known. When every slot is
// taken, a newcomer pushes out the stranger (a connection that never showed one) that has held its slot
// longest in what it does now: waiting for a request, sending one, or taking an answer, whether it reads
// slowly, not at all or in trickles. Only when there is no stranger does the known connection idle longest
// give way. Without a secret no one can keep the page's stream, its input or a new tab's page load out.
//
// It knows nothing of the mirror: a handler decides each request on the loop thread and must not block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxview {

// Whether `match` says yes to an item of a comma-separated header value (each item without the blanks
// around it), asked of the items in turn.
template <class Match>
bool anyListItem(std::string_view list, Match&& match) {
  for (;;) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (match(item)) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

struct HttpLimits {
  int maxConnections = 128;             // open at once; a newcomer pushes out a stranger (see above)
  size_t maxHeaderBytes = 16 * 1024;    // request line and headers
  size_t maxBodyBytes = 16 * 1024;      // Content-Length bodies; larger ones are refused unread
  int requestTimeoutMs = 10000;         // from a request's first byte to its last
  int idleTimeoutMs = 15000;            // a connection with no request under way
  int answerTimeoutMs = 10000;          // an answer (not a stream), from its first byte to its last
  int writeTimeoutMs = 30000;           // a stream the peer stopped taking
  int pingIntervalMs = 15000;           // a comment line on a quiet stream, so dead peers show up
  size_t streamBacklogBytes = 1 << 20;  // unsent stream bytes before the loop stops taking more
  int acceptBatch = 16;                 // connections taken in one turn of the loop before the others are served
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target up to '?', not decoded
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The value of a header (name in lower case), empty when absent.
  std::string_view header(std::string_view lowerName) const;
  // How many times a header occurs.
  int headerCount(std::string_view lowerName) const;
};

// Data of a long-running answer (server-sent events), taken by the loop when it can send more.
class HttpStream {
 public:
  virtual ~HttpStream() = default;
  // Loop thread: appends what is ready to `out`. False ends the stream once `out` is sent.
  virtual bool take(std::string& out) = 0;
  // Loop thread: the connection is gone, from either side, or the server stops.
  virtual void closed() = 0;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the server's defaults, or in their place
  bool close = false;                                        // end the connection after this answer
  std::shared_ptr<HttpStream> stream;                        // set: a stream follows the header block
};

// What the handler makes of a request's header block.
enum class Admission {
  refused,  // `res` is the answer; the body is never read (the connection then ends)
  open,     // taken, from anyone (static files)
  known,    // taken, and the request showed a secret: its connection keeps its slot before strangers
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Loop thread, once the header block is in and before any body is read.
  virtual Admission admit(const HttpRequest& req, HttpResponse& res) = 0;
  // Loop thread, with the whole request.
  virtual void handle(const HttpRequest& req, HttpResponse& res) = 0;
};

class HttpLoop {
 public:
  HttpLoop();
  ~HttpLoop();
  HttpLoop(const HttpLoop&) = delete;
  HttpLoop& operator=(const HttpLoop&) = delete;

  // Serves the listening socket (taken over, closed by stop()) on a thread of its own.
  bool start(int listenFd, const HttpLimits& limits, std::vector<std::pair<std::string, std::string>> defaultHeaders,
             HttpHandler* handler);
  // Ends every connection (streams are told) and the thread.
  void stop();
  // Any thread: streams have something to take.
  void wake();

  // Numbers for the tests: connections open now, and the most there ever were at once.
  int connectionCount() const;
  int peakConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

const char* httpReason(int status);

}  // namespace vxview
