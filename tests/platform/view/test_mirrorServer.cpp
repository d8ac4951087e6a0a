// The mirror's HTTP side against the real server over real sockets (127.0.0.1 or a Unix socket only):
// who may read and drive the console, and what a peer can make it spend before showing a secret.
#include "platform/view/mirrorAccess.h"
#include "platform/view/mirrorServer.h"
#include "platform/win/msgwin.h"
#include "tests/support/rawSocket.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxview {
namespace {

using Clock = std::chrono::steady_clock;

using vxtest::openPipeliningStranger;
using vxtest::sendAll;

// One parsed HTTP answer. `head` holds the status line and the header lines, each still ending in
// CRLF, without the blank line after them; `header` relies on that to find where the last value
// ends.
struct Answer {
  int status = 0;  // 0: no answer (closed or timed out)
  std::string head;
  std::string body;
  // Looks a header up whatever its case and gives its first value, or an empty string when it is
  // missing. Lowercasing changes no offsets, so a place found in the lowered copy is valid in
  // `head` too. The CRLF before the name and the colon after it make the whole name match:
  // "Length" does not hit "Content-Length".
  std::string header(const std::string& name) const {
    std::string lowerHead;
    for (char c : head) lowerHead.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::string key = "\r\n";
    for (char c : name) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    key += ":";
    size_t at = lowerHead.find(key);
    if (at == std::string::npos) return {};
    // Skips the spaces after the colon. For an empty value this lands on the line's own CRLF, and
    // the length below comes out as 0.
    size_t start = head.find_first_not_of(' ', at + key.size());
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

// Reads one answer: the header block, then Content-Length bytes (or up to the end without one).
Answer readAnswer(int fd, std::string& buffer) {
  // `buffer` belongs to the caller and keeps what arrived beyond this answer. Reading several
  // pipelined answers needs the same buffer passed to each call.
  Answer a;
  char chunk[8192];
  // False covers the peer's close, an error and a receive timeout alike; the callers below don't
  // tell them apart.
  auto fill = [&] {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  size_t end;
  // If the connection ends before the blank line, the answer goes back with status 0 and the
  // partial bytes stay in `buffer`.
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return a;
  // Keeps the CRLF of the last header line (`end + 2`) but takes the whole blank line out of the
  // buffer (`end + 4`).
  a.head = buffer.substr(0, end + 2);
  buffer.erase(0, end + 4);
  // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 204 No Content" is read from "204" and atoi
  // stops at the space.
  a.status = std::atoi(a.head.c_str() + 9);
  std::string length = a.header("Content-Length");
  // These statuses carry no body in HTTP. Without this return, a 204 that gives no length would
  // fall into the read-to-the-end loop below and swallow the answers pipelined after it.
  if (a.status == 204 || a.status == 304 || a.status / 100 == 1) return a;
  if (length.empty()) {
    while (fill()) {
    }
    a.body.swap(buffer);
    return a;
  }
  size_t want = std::stoul(length);
  // When the peer ends early the loop stops and `body` is shorter than Content-Length, with the
  // status still set. A test that cares about a cut-off answer has to compare the two sizes.
  while (buffer.size() < want)
    if (!fill()) break;
  a.body = buffer.substr(0, want);
  buffer.erase(0, std::min(want, buffer.size()));
  return a;
}

// True when the peer ended the connection within `limit`.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
  // The deadline is fixed once, so data that keeps arriving cannot stretch the wait.
  auto until = Clock::now() + limit;
  char buf[4096];
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // The time may run out between the loop's check and this line. At least 1 ms is passed on,
    // because poll takes a negative timeout as "wait forever".
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
    // Bytes sent before the close come first, so they are read and dropped until recv reports the
    // end. A reset counts as ended too; only EAGAIN goes round again.
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
  }
  return false;
}

// Runs a real server in the test's process on a free loopback port and records what it hands over.
// The test thread sits in recv while a request is served, so the callbacks run on other threads:
// `inputs` is guarded by `mutex`, and the counters and switches are atomic.
class MirrorServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(MirrorServerConfig{}); }
  void TearDown() override { server.stop(); }

  // May be called again within a test to run with other limits: it stops the server first and then
  // sets `host` anew. Secrets should be fetched with `login` after that call, as the tests that
  // restart do.
  void start(MirrorServerConfig config) {
    server.stop();
    server.setInputSink([this](const MirrorInput& e) {
      std::lock_guard<std::mutex> lock(mutex);
      inputs.push_back(e);
      // The event is recorded before the sink gives its verdict, so `inputs` also holds events
      // that were turned away with `acceptInput` false.
      return acceptInput.load();
    });
    server.setFullStateRequest([this] { ++fullRequests; });
    // Port 0 lets the system choose a free port, so runs side by side don't collide. The real
    // number is known only after the start, which is why `host` is built last.
    config.port = 0;
    ASSERT_TRUE(server.start(config));
    host = "127.0.0.1:" + std::to_string(server.port());
  }

  // Builds a whole raw request. A POST states its length even when the body is empty; a GET
  // without a body states none. With `withHost` false the caller puts its own Host line, or none,
  // among `headers`.
  std::string request(const std::string& method, const std::string& path, std::vector<std::string> headers = {},
                      const std::string& body = {}, bool withHost = true) {
    std::string r = method + " " + path + " HTTP/1.1\r\n";
    if (withHost) r += "Host: " + host + "\r\n";
    for (const auto& h : headers) r += h + "\r\n";
    if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
  }
  // Uses a fresh connection for each request, so nothing carries over from one to the next. Status
  // 0 means that connecting failed or no answer came.
  Answer ask(const std::string& raw) {
    int fd = vxtest::connectLoopback(server.port());
    if (fd < 0) return {};
    sendAll(fd, raw);
    std::string buffer;
    Answer a = readAnswer(fd, buffer);
    ::close(fd);
    return a;
  }
  std::string origin() const { return "Origin: http://" + host; }

  // What the page's script does with the key of the printed address.
  std::string login() {
    // Spends the server's current key: every successful call gets a new page secret and leaves
    // another key in `server.token()`. A test that needs the printed key must read it before
    // logging in.
    Answer a = ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + server.token()}));
    EXPECT_EQ(a.status, 200) << a.head << a.body;
    size_t at = a.body.find("\"page\":\"");
    // The marker `"page":"` is 8 characters long and the secret after it 64. An answer without the
    // marker gives an empty string.
    return at == std::string::npos ? std::string() : a.body.substr(at + 8, 64);
  }
  // Sends the input with our own Origin and the JSON type, so a refusal comes from the secret, the
  // body or the headers in `more`. An empty `secret` leaves the page header out altogether rather
  // than sending it blank.
  Answer postInput(const std::string& secret, const std::string& json, std::vector<std::string> more = {}) {
    more.push_back(origin());
    more.push_back("Content-Type: application/json");
    if (!secret.empty()) more.push_back("X-Vxc-Page: " + secret);
    return ask(request("POST", "/input", more, json));
  }
  size_t inputCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return inputs.size();
  }

  MirrorServer server;
  std::string host;
  std::mutex mutex;
  // Guarded by `mutex`; tests that look at the entries themselves take the lock first.
  std::vector<MirrorInput> inputs;
  std::atomic<bool> acceptInput{true};
  // Counts how often the server asked for the full state. Tests wait on it to know that a stream
  // is open and waiting before they publish anything.
  std::atomic<int> fullRequests{0};
};

TEST_F(MirrorServerTest, NothingOfTheConsoleWithoutAPageSecret) {
  for (const char* path : {"/events", "/input", "/address"}) {
    // Each path gets the method it expects, along with a valid Host and Origin. The 403 therefore
    // speaks of the missing secret and not of something else in the request.
    std::string method = std::string(path) == "/events" ? "GET" : "POST";
    Answer plain = ask(request(method, path, {origin()}));
    EXPECT_EQ(plain.status, 403) << path;
    // The cookie the old scheme used, as any local port could have received or set it.
    Answer cookie = ask(request(method, path, {origin(), "Cookie: vxc_session=" + server.token()}));
    EXPECT_EQ(cookie.status, 403) << path;
    Answer launchAsPage = ask(request(method, path, {origin(), "X-Vxc-Page: " + server.token()}));
    EXPECT_EQ(launchAsPage.status, 403) << path << ": the printed key is no page secret";
  }
  // The shell, its script and style are the same for everyone and hold nothing of the console's.
  Answer shell = ask(request("GET", "/"));
  EXPECT_EQ(shell.status, 200);
  EXPECT_NE(shell.body.find("<script src=\"/mirror.js\""), std::string::npos);
  EXPECT_EQ(shell.body.find(server.token()), std::string::npos);
  EXPECT_NE(shell.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(shell.header("X-Content-Type-Options"), "nosniff");
  Answer script = ask(request("GET", "/mirror.js"));
  EXPECT_EQ(script.status, 200);
  // The script must not build markup from strings, so the mere presence of that property name
  // fails the test.
  EXPECT_EQ(script.body.find("innerHTML"), std::string::npos);
  EXPECT_EQ(inputCount(), 0u);
}

TEST_F(MirrorServerTest, ThePrintedKeyWorksOnceAndIsReplaced) {
  std::string printed = server.token();
  EXPECT_EQ(server.url(), "http://" + host + "/#" + printed) << "the key rides in the fragment, never sent";
  std::string first = login();
  // The lengths matter beyond this test: `login` and the key parsing in other tests cut out
  // exactly 64 characters.
  ASSERT_EQ(first.size(), 64u);
  EXPECT_NE(first, printed);
  EXPECT_NE(server.token(), printed) << "a used key is replaced at once";

  Answer again = ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + printed}));
  EXPECT_EQ(again.status, 403) << "a second use of the printed key";
  EXPECT_EQ(again.body.find("page"), std::string::npos);
  // Sends the key that is valid now, so the 405 is due to the method alone.
  Answer byGet = ask(request("GET", "/session", {"X-Vxc-Launch: " + server.token()}));
  EXPECT_EQ(byGet.status, 405);

  // The current key gives another page a secret of its own; the first page's still works.
  std::string second = login();
  ASSERT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);
  // Both secrets are tried after the second login, which shows that exchanging a key does not end
  // the pages opened before.
  EXPECT_EQ(postInput(first, R"({"type":"click","id":1})").status, 204);
  EXPECT_EQ(postInput(second, R"({"type":"click","id":2})").status, 204);

  // A page hands out a new address for another tab: the key before it stops working.
  std::string before = server.token();
  Answer address = ask(request("POST", "/address", {origin(), "X-Vxc-Page: " + first}));
  ASSERT_EQ(address.status, 200);
  // `server.token()` is read after the request, so the address must carry the key that took over,
  // not the one in `before`.
  EXPECT_EQ(address.body, "{\"address\":\"/#" + server.token() + "\"}");
  // `before` was never used. It is refused because handing out an address replaced it.
  EXPECT_EQ(ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + before})).status, 403);
  // No answer ever sets a cookie.
  EXPECT_EQ(address.header("Set-Cookie"), "");
}

// The administrator on the machine asks the running console for an address when no tab is left to ask: the key
// it carries takes the place of the one valid before, opens one page, and the pages already open keep theirs.
TEST_F(MirrorServerTest, ANewAddressFromTheMachineReplacesTheKeyAndWorksOnce) {
  std::string open = login();
  // The login above used up one key, so this is its successor: still unused, and valid until the
  // next line replaces it.
  std::string before = server.token();
  std::string address = server.newAddress();
  const std::string prefix = "http://" + host + "/#";
  // `rfind` with position 0 can match only at the very start, which makes it a "starts with" test;
  // 0 means the prefix is there.
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  std::string key = address.substr(prefix.size());
  EXPECT_EQ(key.size(), 64u);
  EXPECT_NE(key, before);
  EXPECT_EQ(server.token(), key);
  EXPECT_EQ(ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + before})).status, 403) << "the old key";
  Answer taken = ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + key}));
  EXPECT_EQ(taken.status, 200);
  EXPECT_NE(taken.body.find("\"page\""), std::string::npos);
  EXPECT_EQ(ask(request("POST", "/session", {origin(), "X-Vxc-Launch: " + key})).status, 403) << "used once";
  // `open` was issued two keys ago and still drives the console: page secrets do not depend on the
  // current key.
  EXPECT_EQ(postInput(open, R"({"type":"click","id":1})").status, 204);
  EXPECT_NE(server.newAddress(), address);
}

TEST_F(MirrorServerTest, ACookieTakenOrTossedByAnotherPortIsWorthNothing) {
  std::string secret = login();
  // Another loopback port's program holds every cookie the browser has for 127.0.0.1 and speaks as
  // it likes (its own Origin, or ours spoofed): without the page's secret it reads and drives nothing.
  std::string cookies = "Cookie: vxc_session=0123456789abcdef; other=1";
  EXPECT_EQ(postInput("", R"({"type":"click","id":1})", {cookies}).status, 403);
  EXPECT_EQ(ask(request("GET", "/events", {cookies})).status, 403);
  // Carries the right secret and the right content type; the foreign Origin is the one thing wrong
  // with it.
  std::vector<std::string> foreignHeaders{"Origin: http://127.0.0.1:9", "Content-Type: application/json",
                                          "X-Vxc-Page: " + secret};
  Answer foreign = ask(request("POST", "/input", foreignHeaders, R"({"type":"click","id":1})"));
  EXPECT_EQ(foreign.status, 403) << "a page of another port cannot post even with the secret";
  EXPECT_EQ(inputCount(), 0u);
  // A cookie tossed in by another port does not lock our page out either.
  EXPECT_EQ(postInput(secret, R"({"type":"click","id":1})", {"Cookie: vxc_session=tossed"}).status, 204);
  EXPECT_EQ(inputCount(), 1u);
}

TEST_F(MirrorServerTest, ForeignHostAndOriginAreRefused) {
  std::string secret = login();
  // The request reaches the right address and port but names another host, as a browser does when
  // a foreign name has been made to resolve to 127.0.0.1. The default Host line is left out so
  // that this is the only one.
  Answer rebound = ask(request("GET", "/", {"Host: evil.example:" + std::to_string(server.port())}, {}, false));
  EXPECT_EQ(rebound.status, 421);
  std::vector<std::string> rebound2{"Host: evil.example", "Origin: http://evil.example", "X-Vxc-Launch: x"};
  Answer launchRebound = ask(request("POST", "/session", rebound2, {}, false));
  EXPECT_EQ(launchRebound.status, 421);
  // Here `request` adds our own valid Host line as well. A good one must not make up for a second,
  // foreign one.
  Answer twoHosts = ask(request("GET", "/", {"Host: evil.example"}));
  EXPECT_EQ(twoHosts.status, 421);
  // Origin and secret are both valid here, so the browser's own statement that the request is
  // cross-site is enough to refuse it.
  Answer crossSite = postInput(secret, R"({"type":"click","id":1})", {"Sec-Fetch-Site: cross-site"});
  EXPECT_EQ(crossSite.status, 403);
  // Built by hand because `postInput` adds the Origin itself. A missing Origin counts as a foreign
  // one when input is posted.
  Answer noOrigin = ask(request("POST", "/input", {"Content-Type: application/json", "X-Vxc-Page: " + secret},
                                R"({"type":"click","id":1})"));
  EXPECT_EQ(noOrigin.status, 403);
  EXPECT_EQ(inputCount(), 0u);
}

TEST_F(MirrorServerTest, InputIsCheckedThenHandedToTheSink) {
  std::string secret = login();
  EXPECT_EQ(postInput(secret, R"({"type":"input","id":12,"value":"abc","n":4,"page":9})").status, 204);
  // The closing brace is missing, so the body has a valid length and type but is no complete JSON.
  EXPECT_EQ(postInput(secret, R"({"type":"input","id":12)").status, 400);
  Answer form = ask(request("POST", "/input", {origin(), "X-Vxc-Page: " + secret, "Content-Type: text/plain"}, "x=1"));
  EXPECT_EQ(form.status, 415);
  // The value alone is `maxInputBody` characters long; the JSON around it pushes the body just
  // past the limit.
  std::string big = R"({"type":"input","id":1,"value":")" + std::string(maxInputBody, 'x') + R"("})";
  EXPECT_EQ(postInput(secret, big).status, 413);
  acceptInput = false;
  // The request itself is fine. A sink that does not take the event turns the answer from 204 into
  // 503.
  EXPECT_EQ(postInput(secret, R"({"type":"click","id":12})").status, 503);

  std::lock_guard<std::mutex> lock(mutex);
  // Two events reached the sink: the first one and the click it turned away. The 400, 415 and 413
  // requests were stopped before it.
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].kind, InputKind::input);
  EXPECT_EQ(inputs[0].value, "abc");
  EXPECT_EQ(inputs[0].page, 9u);
  EXPECT_EQ(inputs[0].seq, 4u);
  EXPECT_EQ(inputs[0].at, 0) << "an event that says nothing of when it was made is not dated";
}

// A key or click is dated on the console's input clock as its request comes: by the time on that clock the page
// reckons it was made at, or else by how long the page says it held it. A request that spent long on its way
// keeps the time the page gave.
TEST_F(MirrorServerTest, AKeyOrClickIsDatedOnTheConsolesClock) {
  std::string secret = login();
  // Taken before the first request and again after the last. Each event must be dated between
  // these two, less the age it stated.
  const int64_t before = vxwin::inputClockNow();
  EXPECT_EQ(postInput(secret, R"({"type":"click","id":12,"age":5000})").status, 204);
  EXPECT_EQ(postInput(secret, R"({"type":"keydown","win":3,"key":"Escape","age":0})").status, 204);
  // The third event gives both an age and a time of its own. With `before` at 100000, `at` is
  // 98500 while an age of 20 would give about 99980, so the exact match below shows that `at`
  // wins.
  const int64_t made = before - 1500;
  EXPECT_EQ(postInput(secret, R"({"type":"close","win":3,"age":20,"at":)" + std::to_string(made) + "}").status, 204);
  const int64_t after = vxwin::inputClockNow();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(inputs.size(), 3u);
  // With `before` at 100000 and `after` at 100040, an age of 5000 must date the click between
  // 95000 and 95040.
  EXPECT_GE(inputs[0].at, before - 5000);
  EXPECT_LE(inputs[0].at, after - 5000);
  EXPECT_GE(inputs[1].at, before);
  EXPECT_LE(inputs[1].at, after);
  EXPECT_EQ(inputs[2].at, made);
}

TEST_F(MirrorServerTest, BodiesWithoutALengthOrEncodedAreRefusedUnread) {
  std::string secret = login();
  std::vector<std::string> headers{origin(), "Content-Type: application/json", "X-Vxc-Page: " + secret};
  // `extra` holds the rest of the raw request: the headers about the body, the blank line and the
  // body bytes if there are any. `request` cannot be used here because it adds a correct
  // Content-Length of its own.
  struct Case {
    const char* name;
    std::string extra;
    int status;
  } cases[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n0\r\n\r\n", 501},
      {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n{\"a\":", 501},
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415},
      {"length beyond the limit, body never sent", "Content-Length: 1073741824\r\n\r\n", 413},
      {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
      {"signed length", "Content-Length: +2\r\n\r\n{}", 400},
  };
  for (const auto& c : cases) {
    std::string raw = "POST /input HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& h : headers) raw += h + "\r\n";
    raw += c.extra;
    int fd = vxtest::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    // For the 1 GiB case this sends the headers alone, so the 413 has to come from the stated
    // length without waiting for a body.
    sendAll(fd, raw);
    std::string buffer;
    Answer a = readAnswer(fd, buffer);
    EXPECT_EQ(a.status, c.status) << c.name;
    // A body left unread would be taken for the next request on the same connection. The server
    // must therefore announce the end and then really close, which the next check waits for.
    EXPECT_EQ(a.header("Connection"), "close") << c.name;
    EXPECT_TRUE(closedWithin(fd, std::chrono::milliseconds(2000))) << c.name;
    ::close(fd);
  }
  EXPECT_EQ(inputCount(), 0u);
}

TEST_F(MirrorServerTest, AHugeHeaderBlockIsCutOffEarly) {
  // 64 MiB of header lines, each short: the server must answer (or close) long before they are sent.
  int fd = vxtest::connectLoopback(server.port());
  ASSERT_GE(fd, 0);
  // If the server stops reading without closing, a send gives up after 3 seconds instead of
  // blocking the test for good.
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string start = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
  sendAll(fd, start);
  std::string line = "X-Pad: " + std::string(1000, 'a') + "\r\n";
  std::string block;
  for (int i = 0; i < 64; ++i) block += line;
  size_t sent = 0;
  for (int i = 0; i < 1024; ++i) {
    if (!sendAll(fd, block)) break;
    sent += block.size();
  }
  // The bound is wide because `sent` counts what the system took into its socket buffers,
  // including bytes the server never read.
  EXPECT_LT(sent, size_t{16} << 20) << "the server took " << sent << " header bytes";
  std::string buffer;
  Answer a = readAnswer(fd, buffer);
  // Status 0 is accepted: closing with unread bytes may reset the connection, and the reset can
  // throw the answer away before it is read here.
  if (a.status) {
    EXPECT_EQ(a.status, 431);
  }
  ::close(fd);
  EXPECT_EQ(ask(request("GET", "/")).status, 200) << "the server serves on";
}

TEST_F(MirrorServerTest, SlowAndSilentConnectionsEndAtTheirTimeLimits) {
  MirrorServerConfig config;
  // Both limits are far below the bounds checked later, so a slow machine has room while a limit
  // that doesn't work still shows.
  config.limits.requestTimeoutMs = 400;
  config.limits.idleTimeoutMs = 300;
  start(config);
  int slow = vxtest::connectLoopback(server.port());
  int silent = vxtest::connectLoopback(server.port());
  ASSERT_GE(slow, 0);
  ASSERT_GE(silent, 0);
  // The header block is never finished: no blank line follows, and the X bytes sent below only
  // lengthen an open header line.
  sendAll(slow, "GET / HTTP/1.1\r\n");
  auto started = Clock::now();
  bool slowClosed = false;
  // A byte every 50 ms would keep an idle timer alive for good; the request's limit does not reset.
  while (Clock::now() - started < std::chrono::seconds(3)) {
    if (!sendAll(slow, "X")) {
      slowClosed = true;
      break;
    }
    // Serves as the 50 ms pause between two bytes as well as the check for the server's close.
    if (closedWithin(slow, std::chrono::milliseconds(50))) {
      slowClosed = true;
      break;
    }
  }
  EXPECT_TRUE(slowClosed);
  // Must be well under the loop's 3 seconds. With the request limit at 400 ms, a timer restarted
  // by every byte would run past this bound.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
  // This connection has sent nothing since it opened, so its time has been running alongside the
  // slow one's. A close that already happened is seen at once.
  EXPECT_TRUE(closedWithin(silent, std::chrono::milliseconds(1500)));
  ::close(slow);
  ::close(silent);
}

TEST_F(MirrorServerTest, InputGetsThroughWhileIdleAndSlowConnectionsAndStreamsAreOpen) {
  std::string secret = login();
  std::vector<int> idle, slow;
  for (int i = 0; i < 64; ++i) idle.push_back(vxtest::connectLoopback(server.port()));
  for (int i = 0; i < 8; ++i) {
    slow.push_back(vxtest::connectLoopback(server.port()));
    sendAll(slow.back(), "GET / HTTP/1.1\r\n");
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      // MSG_NOSIGNAL keeps a connection the server has closed from killing the test with SIGPIPE,
      // and MSG_DONTWAIT keeps one full socket from holding up the others.
      for (int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  int stream = vxtest::connectLoopback(server.port());
  // The stream is opened and never read, so it is one more peer that takes nothing while the input
  // goes through.
  sendAll(stream, request("GET", "/events", {"X-Vxc-Page: " + secret}));
  for (int i = 0; i < 10; ++i) {
    auto before = Clock::now();
    // Each post opens a connection of its own, so the time covers being accepted among all the
    // others and not just being answered.
    Answer a = postInput(secret, R"({"type":"click","id":1})");
    EXPECT_EQ(a.status, 204);
    // Not a figure (bench_mirror_load measures it): only that nothing waits for the slow peers.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  }
  // The thread must be over before the sockets are closed. Otherwise it could write to a
  // descriptor number that has since been given to something else.
  trickling = false;
  trickle.join();
  EXPECT_EQ(inputCount(), 10u);
  for (int fd : idle) ::close(fd);
  for (int fd : slow) ::close(fd);
  ::close(stream);
}

TEST_F(MirrorServerTest, ConnectionsAreLimitedAndANewcomerStillGetsIn) {
  MirrorServerConfig config;
  config.limits.maxConnections = 16;
  start(config);
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) held.push_back(vxtest::connectLoopback(server.port()));
  // Gives the server up to 200 x 10 ms, about 2 seconds, to drop what is over the limit.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200; ++i) {
      if (server.connectionCount() <= 16) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }());
  // The count could have dipped back under 16 by the time it was read; the peak shows that the
  // limit was not passed even for a moment.
  EXPECT_LE(server.peakConnections(), 16);
  // The oldest silent connection gives way to a request.
  EXPECT_EQ(ask(request("GET", "/")).status, 200);
  EXPECT_LE(server.peakConnections(), 16);
  for (int fd : held) ::close(fd);
}

TEST_F(MirrorServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  int fd = vxtest::connectLoopback(server.port());
  ASSERT_GE(fd, 0);
  // All three requests go out in one write. The shared `buffer` splits the answers again, and
  // their three different statuses reveal any change of order.
  sendAll(fd, request("GET", "/mirror.css") + request("GET", "/favicon.ico") + request("GET", "/nothing"));
  std::string buffer;
  EXPECT_EQ(readAnswer(fd, buffer).status, 200);
  EXPECT_EQ(readAnswer(fd, buffer).status, 204);
  EXPECT_EQ(readAnswer(fd, buffer).status, 404);
  ::close(fd);
  // These four are raw because `request` cannot build them: a surplus word in the request line, an
  // unsupported version, a full URL as the target and a header line continued on the next. Host is
  // right in each of them.
  EXPECT_EQ(ask("GET / HTTP/1.1 extra\r\nHost: " + host + "\r\n\r\n").status, 400);
  EXPECT_EQ(ask("GET / HTTP/2.0\r\nHost: " + host + "\r\n\r\n").status, 505);
  EXPECT_EQ(ask("GET http://evil.example/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n").status, 400);
  EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: " + host + "\r\n folded\r\n\r\n").status, 400);
}

// Reads the event stream on a thread of its own until `want` data lines arrived.
struct StreamReader {
  // `lines`, `pages`, `clocks`, `clock` and `refused` are written by the reading thread under
  // `mutex`. Tests read them through `count` while it runs, or directly once `finish` has joined
  // it or `done` is set.
  std::vector<std::string> lines;
  std::vector<std::string> pages;  // the page numbers the stream announced, before any data line
  std::vector<int64_t> clocks;     // for each data line, the console's clock the stream told last before it (0: none)
  int64_t clock = 0;
  bool refused = false;
  std::mutex mutex;
  std::thread thread;
  // Set when the thread leaves its loop for whatever reason: enough lines, a closed connection or
  // a receive timeout.
  std::atomic<bool> done{false};
  int fd = -1;

  // Connects and sends the request on the caller's thread; only the reading happens on the new
  // one. The thread uses `this`, so the object must not move or go away before `finish` has joined
  // it.
  void start(int port, const std::string& secret, size_t want) {
    fd = vxtest::connectLoopback(port);
    // A silent stream ends the thread after 10 seconds. `waitFor` gives up after about 5, so a
    // `done` seen in such a wait right after the start comes from the stream itself and not from
    // this timeout.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sendAll(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Vxc-Page: " + secret +
                    "\r\n\r\n");
    thread = std::thread([this, want] {
      std::string buffer;
      char chunk[8192];
      bool head = true;
      while (true) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        if (head) {
          // The answer's header block is dropped once. Events that arrived in the same piece stay
          // in the buffer and are handled straight away.
          size_t end = buffer.find("\r\n\r\n");
          if (end == std::string::npos) continue;
          buffer.erase(0, end + 4);
          head = false;
        }
        size_t end;
        bool enough = false;
        // An event ends with a blank line. One that has arrived only in part stays in `buffer`
        // until the next recv completes it.
        while ((end = buffer.find("\n\n")) != std::string::npos) {
          std::string event = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          static const std::string pageEvent = "event: page\ndata: ";
          static const std::string clockEvent = "event: clock\ndata: ";
          std::lock_guard<std::mutex> lock(mutex);
          // An event without a name is a batch of the console's state. The clock told last is
          // stored beside it, so `clocks[i]` always belongs to `lines[i]`.
          if (event.rfind("data: ", 0) == 0) {
            lines.push_back(event.substr(6));
            clocks.push_back(clock);
          } else if (event.rfind(clockEvent, 0) == 0) {
            clock = std::stoll(event.substr(clockEvent.size()));
          } else if (event.rfind(pageEvent, 0) == 0 && lines.empty()) pages.push_back(event.substr(pageEvent.size()));
          else if (event.rfind("event: refused", 0) == 0) refused = true;
          // Looked at after each event, but the loop still empties the buffer first. More than
          // `want` lines can therefore be stored when they arrive together.
          enough = lines.size() >= want;
        }
        if (enough) break;
      }
      done = true;
    });
  }
  void finish() {
    // Waits for the thread and does not interrupt it, so a stream that is still open holds this up
    // until the server closes it or the receive timeout passes. Calling it twice does no harm,
    // which the destructor relies on.
    if (thread.joinable()) thread.join();
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~StreamReader() { finish(); }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines.size();
  }
};

template <class F>
bool waitFor(F condition) {
  // Checks up to 500 times with 10 ms between, so about 5 seconds, and returns as soon as the
  // condition holds.
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(MirrorServerTest, StreamStartsWithTheFullStateThenGetsBatches) {
  std::string secret = login();
  server.publish("{\"seq\":1,\"ops\":[]}");  // before anyone listens: nobody gets it
  StreamReader reader;
  reader.start(server.port(), secret, 3);
  // Without this wait the publishes below could come before the stream is registered, and the test
  // would no longer cover a batch that arrives between the request for the state and its answer.
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 1; }));
  // A batch published before the full state answers is already inside that state.
  server.publish("{\"seq\":2,\"ops\":[]}");
  server.publishFull("{\"seq\":3,\"ops\":[{\"op\":\"full\"}]}");
  server.publish("{\"seq\":4,\"ops\":[]}");
  server.publish("{\"seq\":5,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 3; }));
  reader.finish();
  // Starting at 3 shows that neither batch 1, published with nobody listening, nor batch 2,
  // published ahead of the full state, was sent.
  EXPECT_EQ(reader.lines[0], "{\"seq\":3,\"ops\":[{\"op\":\"full\"}]}");
  EXPECT_EQ(reader.lines[1], "{\"seq\":4,\"ops\":[]}");
  EXPECT_EQ(reader.lines[2], "{\"seq\":5,\"ops\":[]}");
}

// The page reckons when its keys and clicks were made on the console's input clock from the time each piece of
// the stream left it: the time comes before the batches, read as they go out.
TEST_F(MirrorServerTest, BatchesComeAfterTheConsolesClockAsTheyLeft) {
  std::string secret = login();
  StreamReader reader;
  reader.start(server.port(), secret, 3);
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 1; }));
  // Taken when the stream is already open but has no data yet. The first clock must lie after
  // this, so a time noted when the stream was opened would fail.
  const int64_t before = vxwin::inputClockNow();
  server.publishFull("{\"seq\":1,\"ops\":[{\"op\":\"full\"}]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 1; }));
  // Sets the two pieces apart in time, so that a clock repeated from the first one would fall
  // before `middle`.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t middle = vxwin::inputClockNow();
  server.publish("{\"seq\":2,\"ops\":[]}");
  server.publish("{\"seq\":3,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 3; }));
  const int64_t after = vxwin::inputClockNow();
  reader.finish();
  ASSERT_EQ(reader.clocks.size(), 3u);
  EXPECT_GE(reader.clocks[0], before);
  EXPECT_LE(reader.clocks[0], middle);
  EXPECT_GE(reader.clocks[2], middle) << "a later piece tells the time it left, not the first one's";
  EXPECT_LE(reader.clocks[2], after);
  // Batches 2 and 3 may leave together and share one clock event, so equal times are allowed here.
  EXPECT_LE(reader.clocks[1], reader.clocks[2]);
}

TEST_F(MirrorServerTest, TheRestOfAFullStateGoesOnlyWhereThatStateWent) {
  // A tab that holds the state must not get the later pieces of the state a new tab gets: they append rows it
  // already has.
  std::string secret = login();
  StreamReader old;
  // Expects exactly two lines: its own full state and batch 5. A piece meant for the new tab would
  // fill the second place and show up in the comparison.
  old.start(server.port(), secret, 2);
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 1; }));
  server.publishFull("{\"seq\":1,\"ops\":[{\"op\":\"full\"}]}");
  ASSERT_TRUE(waitFor([&] { return old.count() == 1; }));
  StreamReader fresh;
  fresh.start(server.port(), secret, 4);
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 2; }));
  server.publishFull("{\"seq\":2,\"ops\":[{\"op\":\"full\"},{\"op\":\"more\"}]}");
  // Must follow the `publishFull` it completes: the pieces go to the streams that this state went
  // to, here `fresh` alone.
  server.publishAfterFull({"{\"seq\":3,\"ops\":[{\"op\":\"more\"}]}", "{\"seq\":4,\"ops\":[]}"});
  server.publish("{\"seq\":5,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return old.count() == 2 && fresh.count() == 4; }));
  old.finish();
  fresh.finish();
  // The old tab goes from 1 straight to 5. The new one gets 2, 3, 4 and 5 in order, so the shared
  // batch does not overtake the pieces.
  EXPECT_EQ(old.lines, (std::vector<std::string>{"{\"seq\":1,\"ops\":[{\"op\":\"full\"}]}", "{\"seq\":5,\"ops\":[]}"}));
  EXPECT_EQ(fresh.lines, (std::vector<std::string>{"{\"seq\":2,\"ops\":[{\"op\":\"full\"},{\"op\":\"more\"}]}",
                                                   "{\"seq\":3,\"ops\":[{\"op\":\"more\"}]}", "{\"seq\":4,\"ops\":[]}",
                                                   "{\"seq\":5,\"ops\":[]}"}));
}

TEST_F(MirrorServerTest, EveryStreamFirstTellsItsPageANumberOfItsOwn) {
  // Two tabs, and the same tab again after a reload: three pages, three numbers.
  std::string secret = login();
  StreamReader readers[3];
  for (auto& r : readers) {
    r.start(server.port(), secret, 1);
    // `&r - readers` is the reader's index, so the waits are for 1, 2 and 3 requests. Each stream
    // is open and has asked for the state before the next one starts.
    ASSERT_TRUE(waitFor([&] { return fullRequests.load() == &r - readers + 1; }));
  }
  // One full state serves all three, since none of them has had one yet. Each reader wanted one
  // line and ends with it.
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  std::set<std::string> seen;
  for (auto& r : readers) {
    ASSERT_TRUE(waitFor([&] { return r.done.load(); }));
    r.finish();
    // `pages` takes numbers only while no data line has come, so one entry means that the number
    // came first and was told once.
    ASSERT_EQ(r.pages.size(), 1u) << "the number comes before the state";
    EXPECT_GT(std::stoull(r.pages[0]), 0u);
    seen.insert(r.pages[0]);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MirrorServerTest, ATabBeyondTheLimitIsToldSoAndTheOthersStay) {
  std::string secret = login();
  StreamReader readers[5];
  for (int i = 0; i < 4; ++i) {
    // The 100 lines never come, so these readers end only when their connection does. That makes
    // `done` a sign that a stream was closed.
    readers[i].start(server.port(), secret, 100);
    ASSERT_TRUE(waitFor([&] { return server.streamCount() == i + 1; }));
  }
  readers[4].start(server.port(), secret, 100);
  ASSERT_TRUE(waitFor([&] { return readers[4].done.load(); }));
  // The fifth stream gets an event saying it is refused before it ends, so a page can tell this
  // from a lost connection.
  EXPECT_TRUE(readers[4].refused);
  EXPECT_EQ(server.streamCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(readers[i].done.load()) << "stream " << i << " was pushed out";
  // A closed tab makes room at once.
  ::shutdown(readers[0].fd, SHUT_RDWR);
  // The reader's socket was shut down and not closed: the server sees the end and the blocked recv
  // wakes, while the descriptor stays valid until `finish` closes it.
  ASSERT_TRUE(waitFor([&] { return server.streamCount() == 3; }));
  StreamReader late;
  late.start(server.port(), secret, 1);
  ASSERT_TRUE(waitFor([&] { return server.streamCount() == 4; }));
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return late.done.load(); }));
  EXPECT_FALSE(late.refused);
  // Ends the streams that are still open, so the readers' destructors can join at once instead of
  // waiting out their receive timeouts.
  server.stop();
}

// About 140 strangers pipeline 16 KiB of requests each, read nothing and come back whenever they are pushed
// out: the page's stream stays, its input gets through, and a new tab loads and gets a stream of its own.
TEST_F(MirrorServerTest, StrangersThatReadNothingNeverKeepThePageOut) {
  // Only the newcomers may push the strangers out: on a busy machine (or under the sanitizers) filling the
  // server takes longer than the usual time limits, which would end the first strangers before the last came.
  MirrorServerConfig config;
  // Ten minutes each, far longer than the test runs, so a stranger that goes away was pushed out
  // by a newcomer and not by a timer.
  config.limits.requestTimeoutMs = config.limits.idleTimeoutMs = config.limits.answerTimeoutMs = 600000;
  start(config);
  std::string secret = login();
  StreamReader page;
  page.start(server.port(), secret, 2);
  timeval quiet{60, 0};  // the stream stays quiet while the strangers come
  ::setsockopt(page.fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 1; }));
  server.publishFull("{\"seq\":1,\"ops\":[{\"op\":\"full\"}]}");
  ASSERT_TRUE(waitFor([&] { return page.count() == 1; }));

  // The machine may be busy: the waits below are safety nets, many times what they normally take.
  auto patiently = [&](const std::string& raw) {
    // Does the same as `ask`, but with a receive timeout of 60 seconds set on the socket.
    int fd = vxtest::connectLoopback(server.port());
    timeval tv{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sendAll(fd, raw);
    std::string buffer;
    Answer a = readAnswer(fd, buffer);
    ::close(fd);
    return a;
  };
  auto until = [](auto condition) {
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  std::vector<int> strangers;
  for (int i = 0; i < 140; ++i) strangers.push_back(openPipeliningStranger(server.port(), host, 16 * 1024));
  // The strangers must fill the server before the rounds begin; otherwise the page's requests
  // would simply find free places.
  ASSERT_TRUE(until([&] { return server.connectionCount() >= 128; })) << server.connectionCount();
  std::atomic<bool> attacking{true};
  std::thread keeper([&] {
    while (attacking) {
      // Taken by reference, so that a replacement goes into the same slot and the final loop
      // closes the sockets that are really open.
      for (int& fd : strangers) {
        // Asks only for the peer's close and not for readable data. Answers waiting unread
        // therefore don't count, and poll returns 0 as long as the server keeps the connection.
        pollfd p{fd, POLLRDHUP, 0};
        if (fd >= 0 && ::poll(&p, 1, 0) == 0) continue;
        if (fd >= 0) ::close(fd);
        // If this fails, the slot holds a negative number, which the checks above skip, and the
        // next pass tries again.
        fd = openPipeliningStranger(server.port(), host, 16 * 1024);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(patiently(request("POST", "/input", {origin(), "Content-Type: application/json", "X-Vxc-Page: " + secret},
                                R"({"type":"click","id":1})"))
                  .status,
              204);
    // A new tab: the shell, its script, an address from the open page, the key exchanged, its own stream.
    EXPECT_EQ(patiently(request("GET", "/")).status, 200);
    Answer script = patiently(request("GET", "/mirror.js"));
    EXPECT_EQ(script.status, 200);
    // `readAnswer` returns a shorter body when the connection is cut. Equal sizes show that the
    // whole script arrived although strangers were pushing in.
    EXPECT_EQ(script.header("Content-Length"), std::to_string(script.body.size()));
    EXPECT_GT(script.body.size(), 0u);
    Answer address = patiently(request("POST", "/address", {origin(), "X-Vxc-Page: " + secret}));
    ASSERT_EQ(address.status, 200);
    size_t at = address.body.find("/#");
    ASSERT_NE(at, std::string::npos);
    // Skips the two characters "/#" and takes the 64 of the key, as a browser opened at that
    // address would have it.
    std::string launch = address.body.substr(at + 2, 64);
    Answer session = patiently(request("POST", "/session", {origin(), "X-Vxc-Launch: " + launch}));
    ASSERT_EQ(session.status, 200) << session.body;
    std::string tabSecret = session.body.substr(session.body.find("\"page\":\"") + 8, 64);
    int tab = vxtest::connectLoopback(server.port());
    timeval tv{60, 0};
    ::setsockopt(tab, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sendAll(tab, request("GET", "/events", {"X-Vxc-Page: " + tabSecret}));
    std::string got;
    // The page number is the first thing a stream tells, so seeing it is enough to know that the
    // new tab was given a stream and not refused.
    EXPECT_TRUE(vxtest::readUntil(tab, got, "event: page"));
    ::close(tab);
  }
  // One click in each of the three rounds, each delivered exactly once.
  EXPECT_EQ(inputCount(), 3u);
  // The page's own stream was never pushed out.
  server.publish("{\"seq\":2,\"ops\":[]}");
  EXPECT_TRUE(until([&] { return page.count() == 2; }));
  // The keeper must have ended before the sockets are closed, since it closes and replaces them in
  // the same list.
  attacking = false;
  keeper.join();
  for (int fd : strangers)
    if (fd >= 0) ::close(fd);
  page.finish();
}

// A pipeline longer than a header block waits in the peer's socket while each answer goes out; a peer that
// reads gets every answer, in order.
TEST_F(MirrorServerTest, ALongPipelineIsAnsweredInFullToAPeerThatReads) {
  int fd = vxtest::connectLoopback(server.port());
  ASSERT_GE(fd, 0);
  std::string all;
  const int count = 400;
  // Script and icon take turns, so the expected statuses are 200, 204, 200 and so on. A lost or
  // doubled answer shifts the pattern at once.
  for (int i = 0; i < count; ++i) all += request("GET", i % 2 ? "/favicon.ico" : "/mirror.js");
  ASSERT_GT(all.size(), 16u * 1024);
  // Sending and reading have to run side by side. On one thread the send could block with the
  // requests unread while the server waits for its answers to be read.
  std::thread sender([&] { sendAll(fd, all); });
  std::string buffer;
  int answered = 0;
  for (; answered < count; ++answered) {
    Answer a = readAnswer(fd, buffer);
    // Stops at the first wrong or missing answer, so `answered` then tells how far the pipeline
    // got.
    if (a.status != (answered % 2 ? 204 : 200)) break;
  }
  sender.join();
  EXPECT_EQ(answered, count);
  ::close(fd);
}

TEST_F(MirrorServerTest, StopEndsOpenStreams) {
  std::string secret = login();
  StreamReader reader;
  reader.start(server.port(), secret, 100);
  ASSERT_TRUE(waitFor([&] { return server.streamCount() == 1; }));
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 1; }));
  server.stop();
  // The reader wanted 100 lines and got one, so within this wait only the end of its connection
  // can set `done`.
  EXPECT_TRUE(waitFor([&] { return reader.done.load(); }));
  EXPECT_FALSE(server.running());
}

std::string rawUnixRequest(const std::string& socketPath, const std::string& request) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Leaves the last byte of the zeroed array alone, so the path always ends with a zero; a longer
  // path would be cut.
  socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  sendAll(fd, request);
  std::string answer;
  char buf[4096];
  // Reads until the server closes, so every request passed in here asks for "Connection: close".
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

TEST(MirrorServerUnix, ServesInAPrivateFolderWithTheSameChecks) {
  char dir[] = "/tmp/vxview-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/console.sock";
  // A socket left by an earlier run is replaced.
  int old = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  // Binding creates the socket file and closing the descriptor does not remove it, which leaves
  // just what an ended run would.
  ASSERT_EQ(::bind(old, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(old);

  MirrorServer server;
  MirrorServerConfig config;
  config.unixSocket = path;
  ASSERT_TRUE(server.start(config));
  EXPECT_EQ(server.port(), 0);
  // Without a port there is no URL to open, so the path of the socket and the key are given side
  // by side.
  EXPECT_EQ(server.url(), "unix:" + path + " /#" + server.token());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 077 covers every right of the group and of others; all of them must be off.
  EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner may connect";

  std::string refused = rawUnixRequest(path, "GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 421", 0), 0u) << refused;
  // This Host names a loopback address with a port the server doesn't have, and it gets as far as
  // the 403 for the missing secret. Over the socket such a Host is let through, while the foreign
  // one above gets 421.
  std::string noKey = rawUnixRequest(path, "GET /events HTTP/1.1\r\nHost: 127.0.0.1:8779\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(noKey.rfind("HTTP/1.1 403", 0), 0u) << noKey;
  std::string session = "POST /session HTTP/1.1\r\nHost: 127.0.0.1:8779\r\nOrigin: http://127.0.0.1:8779\r\n";
  session += "X-Vxc-Launch: " + server.token() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  std::string exchange = rawUnixRequest(path, session);
  EXPECT_EQ(exchange.rfind("HTTP/1.1 200", 0), 0u) << exchange;
  EXPECT_NE(exchange.find("{\"page\":\""), std::string::npos);

  server.stop();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file goes with the server";
  std::filesystem::remove_all(dir);
}

TEST(MirrorServerUnix, AFolderOthersCanWriteIsRefused) {
  char dir[] = "/tmp/vxview-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string shared = std::string(dir) + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // Open to all with the sticky bit, open to all without it, and open to the group. The sticky bit
  // does not make a shared folder acceptable.
  for (mode_t mode : {mode_t{01777}, mode_t{0777}, mode_t{0770}}) {
    // The mode is set with chmod because the process's umask could take bits away from the one
    // given to mkdir.
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    MirrorServer server;
    MirrorServerConfig config;
    config.unixSocket = shared + "/console.sock";
    EXPECT_FALSE(server.start(config)) << std::oct << mode;
    EXPECT_NE(::access(config.unixSocket.c_str(), F_OK), 0);
  }
  // Whatever is planted at the path in our own folder is not removed.
  ASSERT_EQ(::chmod(shared.c_str(), 0700), 0);
  std::string planted = shared + "/console.sock";
  // An ordinary file and not a socket. A leftover socket at the path is replaced, but here the
  // start must fail and the file must stay.
  std::fclose(std::fopen(planted.c_str(), "w"));
  MirrorServer server;
  MirrorServerConfig config;
  config.unixSocket = planted;
  EXPECT_FALSE(server.start(config));
  EXPECT_EQ(::access(planted.c_str(), F_OK), 0);
  std::filesystem::remove_all(dir);
}

// Adds a skin and a help folder to the fixture, filled with files that may be served and with
// others that must not be. The `SetUp` here takes the place of the base one, so the server starts
// once, after the files are there.
class MirrorServerFiles : public MirrorServerTest {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vxview-res-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    root = dir;
    skin = root + "/skin";
    docs = root + "/docs";
    ASSERT_EQ(::mkdir(skin.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(docs.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((docs + "/fonts").c_str(), 0700), 0);
    put(skin + "/main.css", "body { flow: vertical }");
    put(skin + "/page.html", "<script>alert(1)</script>");
    put(skin + "/.hidden.css", "x");
    put(docs + "/config.html", "<h1 id=fonts>Help</h1>");
    put(docs + "/fonts/Mono.ttf", std::string(1000, 'f'));
    put(root + "/secret.css", "secret");
    // Both links lie inside a served folder and lead out of it: one straight to the file outside,
    // the other to the folder above, which makes /docs/up/secret.css a path without any "..".
    ASSERT_EQ(::symlink((root + "/secret.css").c_str(), (skin + "/link.css").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (docs + "/up").c_str()), 0);
    // Opening a pipe for reading normally blocks until somebody writes to it. A server that opened
    // it like a plain file would hang on the request.
    ASSERT_EQ(::mkfifo((skin + "/fifo.css").c_str(), 0600), 0);
    MirrorServerConfig config;
    config.resourceDir = skin;
    config.docsDir = docs;
    start(config);
  }
  void TearDown() override {
    server.stop();
    std::filesystem::remove_all(root);
  }
  // Replaces a file that is already there; the test of changed files uses that to swap the content
  // under the same name.
  static void put(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string root, skin, docs;
};

TEST_F(MirrorServerFiles, SkinAndDocsFilesOnlyFromTheirFolders) {
  Answer css = ask(request("GET", "/res/main.css"));
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body { flow: vertical }");
  EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
  Answer help = ask(request("GET", "/docs/config.html"));
  EXPECT_EQ(help.status, 200);
  EXPECT_EQ(help.header("Content-Type"), "text/html; charset=utf-8");
  std::string policy = help.header("Content-Security-Policy");
  // The word must not occur in the policy at all, and the default of 'none' then covers scripts as
  // well.
  EXPECT_EQ(policy.find("script"), std::string::npos) << "a help page runs no script: " << policy;
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  Answer font = ask(request("GET", "/docs/fonts/Mono.ttf"));
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(font.header("Content-Type"), "font/ttf");

  // Dots plain and percent-encoded, a hidden name, a type the skin may not serve, a doubled slash,
  // an encoded zero byte, both links and the pipe. Some would lead to a file that exists in the
  // folder and are still refused for the way they are written.
  for (const char* path :
       {"/res/../secret.css", "/res/%2e%2e/secret.css", "/res/.hidden.css", "/res/page.html", "/res/skin/../main.css",
        "/res//main.css", "/res/main.css%00.png", "/res/link.css", "/docs/up/secret.css", "/docs/../secret.css",
        "/docs/fonts/../../secret.css", "/res/fifo.css"}) {
    auto before = Clock::now();
    Answer a = ask(request("GET", path));
    EXPECT_NE(a.status, 200) << path;
    // A refusal has to be a real answer; a closed connection or silence would also pass the check
    // for "not 200".
    EXPECT_NE(a.status, 0) << path << " got no answer";
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << path;
    // Catches a request that waits on the pipe, which would otherwise only look like a slow test.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2)) << path;
  }
  Answer post = ask(request("POST", "/res/main.css", {origin()}));
  EXPECT_EQ(post.status, 405);
}

// The skin's and the help's files and the page's own script and style may be kept (checked again on the next
// load); the console's page and its answers never are. Each answer says it once.
TEST_F(MirrorServerFiles, OnlyFilesMayBeKept) {
  const struct {
    const char* path;
    const char* cache;
  } cases[] = {{"/res/main.css", "no-cache"},   {"/docs/config.html", "no-cache"}, {"/docs/fonts/Mono.ttf", "no-cache"},
               {"/mirror.js", "no-cache"},      {"/mirror.css", "no-cache"},       {"/", "no-store"},
               {"/res/missing.png", "no-store"}};
  for (const auto& c : cases) {
    Answer a = ask(request("GET", c.path));
    // The value must match exactly. The missing picture counts as an answer and not as a file, so
    // its 404 may not be kept either.
    EXPECT_EQ(a.header("Cache-Control"), c.cache) << c.path;
    std::string lowerHead;
    for (char ch : a.head) lowerHead.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    size_t said = 0;
    // `header` gives only the first match, so the occurrences are counted here. Going on from `at
    // + 1` finds the next one without hitting the same place again.
    for (size_t at = lowerHead.find("\r\ncache-control:"); at != std::string::npos;
         at = lowerHead.find("\r\ncache-control:", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << c.path << ":\n" << a.head;
  }
}

// A kept file is checked again with its tag: the same bytes answer 304 without them (on a connection that goes
// on), changed bytes answer 200 with a new tag. A tag that names other bytes, or none, gets the file.
TEST_F(MirrorServerFiles, AKeptFileIsSentAgainOnlyWhenItChanged) {
  for (const char* path : {"/res/main.css", "/docs/fonts/Mono.ttf", "/mirror.js", "/mirror.css"}) {
    Answer first = ask(request("GET", path));
    ASSERT_EQ(first.status, 200) << path;
    std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty()) << path;

    int fd = vxtest::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    // The tag stands second in a list after a weak one that doesn't match, so the whole list has
    // to be searched. The plain request behind it on the same connection shows where the 304
    // really ended.
    sendAll(fd, request("GET", path, {"If-None-Match: W/\"0\", " + tag}) + request("GET", path));
    std::string buffer;
    Answer kept = readAnswer(fd, buffer);
    EXPECT_EQ(kept.status, 304) << path;
    EXPECT_EQ(kept.header("ETag"), tag) << path;
    EXPECT_EQ(kept.header("Content-Length"), "") << path;
    Answer again = readAnswer(fd, buffer);
    ::close(fd);
    EXPECT_EQ(again.status, 200) << path << ": the 304 carried bytes the next answer was read from";
    EXPECT_EQ(again.body, first.body) << path;

    // A tag of other bytes and an empty header value: neither may be taken as a match, and both
    // get the whole file.
    for (const std::string& other : {std::string("\"0123456789abcdef\""), std::string("")}) {
      Answer a = ask(request("GET", path, {"If-None-Match: " + other}));
      EXPECT_EQ(a.status, 200) << path << " " << other;
      EXPECT_EQ(a.body, first.body) << path;
    }
  }
  Answer before = ask(request("GET", "/res/main.css"));
  put(skin + "/main.css", "body { flow: horizontal }");
  // Same path, old tag, new content. The tag has to follow the bytes, or the browser would go on
  // showing the old style.
  Answer changed = ask(request("GET", "/res/main.css", {"If-None-Match: " + before.header("ETag")}));
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "body { flow: horizontal }");
  EXPECT_NE(changed.header("ETag"), before.header("ETag"));
}

TEST_F(MirrorServerFiles, RangesGetTheFileOnce) {
  // Asks for the whole file 2001 times in one header. Served as asked, the 1000-byte font would
  // grow to about 2 MB; ignoring the ranges gives the file once with a plain 200.
  std::string ranges = "Range: bytes=0-";
  for (int i = 0; i < 2000; ++i) ranges += ",0-";
  Answer a = ask(request("GET", "/docs/fonts/Mono.ttf", {ranges}));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), 1000u);
  EXPECT_EQ(a.header("Accept-Ranges"), "none");
}

}  // namespace
}  // namespace vxview
