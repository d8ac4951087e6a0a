// The browser mirror's HTTP side: serves the page, its script and stylesheet, the patch stream
// (server-sent events) and takes posted input. Its threads never touch the page model: they hand
// input to a sink (which queues it for the UI thread) and send batches the UI thread published.
#pragma once

#include "platform/view/mirrorInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vxview {

struct MirrorServerConfig {
  std::string host = "127.0.0.1";  // only loopback unless the caller decides otherwise
  int port = 8779;                 // 0: any free port (tests)
  std::string unixSocket;          // when set, listen there instead of TCP
  std::string token;               // empty: a fresh random one
  std::string resourceDir;         // skin files served under /res/ ; empty: none
  int maxStreams = 4;              // concurrent event streams (one per open tab)
};

class mirrorServer {
 public:
  // Called on an HTTP thread with a checked event; false when it could not be queued.
  using InputSink = std::function<bool(const MirrorInput&)>;
  // Called on an HTTP thread when a new stream needs the whole state; the owner answers later,
  // from the UI thread, through publishFull().
  using FullStateRequest = std::function<void()>;

  mirrorServer();
  ~mirrorServer();
  mirrorServer(const mirrorServer&) = delete;
  mirrorServer& operator=(const mirrorServer&) = delete;

  void setInputSink(InputSink sink);
  void setFullStateRequest(FullStateRequest request);

  // Binds and starts serving on a thread of its own. False (reported) when it cannot bind.
  bool start(const MirrorServerConfig& config);
  void stop();
  bool running() const;

  int port() const;               // the bound TCP port, 0 on a Unix socket
  const std::string& token() const;
  std::string url() const;        // what to print: the address with the token

  // UI thread: one batch of patches for every stream that already holds the full state.
  void publish(std::string batch);
  // UI thread: the full state, for the streams that asked for it (and only them).
  void publishFull(std::string state);

  // Numbers for the benchmark and the tests.
  uint64_t bytesPublished() const;
  int streamCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vxview
