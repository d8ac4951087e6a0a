// The browser mirror's HTTP side: serves the page, its script and stylesheet, the skin and docs files,
// the patch stream (server-sent events) and takes posted input. Its thread never touches the page
// model: it hands input to a sink (which queues it for the UI thread) and sends batches the UI thread
// published.
//
// Access: the address it prints carries a one-time launch key in its fragment (never sent by the
// browser, gone from the address bar once the page starts). The page's script exchanges it for a page
// secret kept in the tab's session storage and sends that in a header with every request that reads
// state or gives input (the stream included). Static files (the shell, its script and style, skin and
// docs) hold nothing of the console's and need no secret.
#pragma once

#include "platform/view/mirrorHttp.h"
#include "platform/view/mirrorInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxview {

struct MirrorServerConfig {
  std::string host = "127.0.0.1";  // only loopback unless the caller decides otherwise
  int port = 8779;                 // 0: any free port (tests)
  std::string unixSocket;          // when set, listen there instead of TCP; its folder must be ours and
                                   // writable by no one else
  std::string token;               // the first one-time launch key (16-128 of [A-Za-z0-9_-]); empty: random
  std::string resourceDir;         // skin files served under /res/ ; empty: none
  std::string docsDir;             // help pages and fonts served under /docs/ ; empty: none
  int maxStreams = 4;              // concurrent event streams (one per open tab); more tabs are told so
  HttpLimits limits;               // connections, sizes and times (tests shorten them)
};

class MirrorServer {
 public:
  // Called on an HTTP thread with a checked event; false when it could not be queued.
  using InputSink = std::function<bool(const MirrorInput&)>;
  // Called on an HTTP thread when a new stream needs the whole state; the owner answers later,
  // from the UI thread, through publishFull().
  using FullStateRequest = std::function<void()>;

  MirrorServer();
  ~MirrorServer();
  MirrorServer(const MirrorServer&) = delete;
  MirrorServer& operator=(const MirrorServer&) = delete;

  void setInputSink(InputSink sink);
  void setFullStateRequest(FullStateRequest request);

  // Binds and starts serving on a thread of its own. False (reported) when it cannot bind, or when the
  // Unix socket's folder is not private.
  bool start(const MirrorServerConfig& config);
  void stop();
  bool running() const;

  int port() const;  // the bound TCP port, 0 on a Unix socket
  // Any thread: the launch key valid now. It works once; a page that used it got a new one made.
  std::string token() const;
  // What to print: "http://127.0.0.1:PORT/#KEY" (on a Unix socket "unix:PATH /#KEY"), with the
  // launch key valid now.
  std::string url() const;
  // Any thread: the address with a new launch key, which takes the place of the one valid until now (that one
  // no longer opens a page); empty when the system gives no randomness. For an administrator who has no tab
  // open any more, so no page to ask for an address.
  std::string newAddress();

  // UI thread: one batch of patches for every stream that already holds the full state.
  void publish(std::string batch);
  // UI thread: the full state, for the streams that asked for it (and only them).
  void publishFull(std::string state);
  // The state in several batches, sent one after the other before anything published later.
  void publishFull(std::vector<std::string> batches);
  // More batches of the state the last publishFull sent, for the streams it went to (and only them): the state's
  // first batch goes out while the UI thread writes the rest.
  void publishAfterFull(std::vector<std::string> batches);

  // Numbers for the benchmark and the tests.
  uint64_t bytesPublished() const;
  int streamCount() const;
  int connectionCount() const;
  int peakConnections() const;

 private:
  std::string addressOf(const std::string& key) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vxview
