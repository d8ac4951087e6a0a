/*
 * Runs a real mirror server and speaks HTTP to it as a browser would, over a loopback port or a
 * Unix socket. A test trades the server's token for a session cookie, then uses the cookie to
 * fetch pages, post input or hold the event stream open. Input and requests for the full state
 * come back through callbacks into the fixture's guarded fields. Streams are read on threads of
 * their own, so tests poll with waitFor for what should happen, and a reader's thread must be
 * joined before the reader is destroyed.
 */
#include "platform/view/mirrorServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vxview {
namespace {

// Everything here talks to 127.0.0.1 or a Unix socket only.
class MirrorServerTest : public ::testing::Test {
 protected:
  // The callbacks are set before start, so that no request can arrive while they are missing. The
  // sink records an input before it answers, so a refused input is recorded too.
  void SetUp() override {
    server.setInputSink([this](const MirrorInput& e) {
      std::lock_guard<std::mutex> lock(mutex);
      inputs.push_back(e);
      return acceptInput.load();
    });
    server.setFullStateRequest([this] { ++fullRequests; });
    MirrorServerConfig config;
    // Port 0 lets the system pick a free port, so that tests running side by side don't collide.
    // server.port() tells which one it was.
    config.port = 0;
    ASSERT_TRUE(server.start(config));
    host = "127.0.0.1:" + std::to_string(server.port());
  }

  // The read timeout of 5 seconds turns a missing answer into a failed request instead of a
  // hanging test.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(5, 0);
    return c;
  }

  // Exchanges the token for the session cookie, as the browser does on the first visit.
  std::string login() {
    auto c = client();
    auto res = c.Get(("/?token=" + server.token()).c_str());
    EXPECT_TRUE(res);
    // ASSERT macros work only in functions returning void, so a failed request is caught by hand
    // before res is read.
    if (!res) return {};
    EXPECT_EQ(res->status, 303);
    std::string cookie = res->get_header_value("Set-Cookie");
    // A browser sends back only the name and value: "vxc_session=abc; HttpOnly" is cut to
    // "vxc_session=abc".
    return cookie.substr(0, cookie.find(';'));
  }

  httplib::Headers session(const std::string& cookie) { return {{"Cookie", cookie}}; }

  mirrorServer server;
  std::string host;
  // Guards inputs, which the sink fills while the test thread may read it.
  std::mutex mutex;
  std::vector<MirrorInput> inputs;
  // The sink's answer; false makes the server reply 503 to a post.
  std::atomic<bool> acceptInput{true};
  // Counts the server's requests for the full state. The stream tests take a rise as the sign that
  // a new stream is open.
  std::atomic<int> fullRequests{0};
};

// The /res path gets the same 403 although the fixture sets no resource folder, so the answer
// doesn't reveal whether a file exists.
TEST_F(MirrorServerTest, NothingIsServedWithoutTheToken) {
  auto c = client();
  for (const char* path : {"/", "/mirror.js", "/mirror.css", "/events", "/res/a.css"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
    EXPECT_EQ(res->body.find("<script"), std::string::npos);
  }
  auto wrong = c.Get("/?token=0000");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
}

// The redirect to "/" takes the token out of the browser's address, and from then on the cookie
// alone carries the session.
TEST_F(MirrorServerTest, TokenBecomesAStrictCookieAndLeavesTheAddress) {
  auto c = client();
  auto res = c.Get(("/?token=" + server.token()).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.find(server.token()), std::string::npos) << "the cookie is not the printed token";

  // The HTTP client keeps no cookies between requests, so the cookie is passed by hand.
  auto page = c.Get("/", session(cookie.substr(0, cookie.find(';'))));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script src=\"/mirror.js\""), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  auto script = c.Get("/mirror.js", session(cookie.substr(0, cookie.find(';'))));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  // Without innerHTML in the script, text from a page can't become markup by that way.
  EXPECT_EQ(script->body.find("innerHTML"), std::string::npos);
}

// A foreign Host gets 421, and a foreign or missing Origin on a post gets 403. The host is judged
// before the token, so even the right token earns no cookie under a foreign name.
TEST_F(MirrorServerTest, ForeignHostAndOriginAreRefused) {
  std::string cookie = login();
  auto c = client();
  auto rebound = c.Get("/", {{"Cookie", cookie}, {"Host", "evil.example:" + std::to_string(server.port())}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 421);
  auto tokenOnRebound = c.Get(("/?token=" + server.token()).c_str(), {{"Host", "evil.example"}});
  ASSERT_TRUE(tokenOnRebound);
  EXPECT_EQ(tokenOnRebound->status, 421);
  EXPECT_FALSE(tokenOnRebound->has_header("Set-Cookie"));

  auto crossSite = c.Post("/input", {{"Cookie", cookie}, {"Origin", "http://evil.example"}},
                          R"({"type":"click","id":1})", "application/json");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);
  auto noOrigin = c.Post("/input", {{"Cookie", cookie}}, R"({"type":"click","id":1})", "application/json");
  ASSERT_TRUE(noOrigin);
  EXPECT_EQ(noOrigin->status, 403);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(inputs.empty());
}

// The posts walk through the checks: 204 for a taken input, 400 for broken JSON, 415 for another
// content type, 413 for a body over the limit and 503 when the sink refuses.
TEST_F(MirrorServerTest, InputIsCheckedThenHandedToTheSink) {
  std::string cookie = login();
  auto c = client();
  httplib::Headers headers{{"Cookie", cookie}, {"Origin", "http://" + host}};
  auto ok = c.Post("/input", headers, R"({"type":"input","id":12,"value":"abc","n":4,"page":9})", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 204);

  auto malformed = c.Post("/input", headers, R"({"type":"input","id":12)", "application/json");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  auto form = c.Post("/input", headers, "type=click&id=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 415);
  // The value alone fills maxInputBody, so the JSON around it pushes the body over the limit.
  std::string big = R"({"type":"input","id":1,"value":")" + std::string(maxInputBody, 'x') + R"("})";
  auto oversize = c.Post("/input", headers, big, "application/json");
  ASSERT_TRUE(oversize);
  EXPECT_EQ(oversize->status, 413);

  acceptInput = false;
  auto refused = c.Post("/input", headers, R"({"type":"click","id":12})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);

  std::lock_guard<std::mutex> lock(mutex);
  // The taken input and the one the sink refused are here; the three that failed a check didn't
  // reach the sink.
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].kind, InputKind::input);
  EXPECT_EQ(inputs[0].value, "abc");
  EXPECT_EQ(inputs[0].page, 9u);
  // The sequence number travels as "n" in the JSON.
  EXPECT_EQ(inputs[0].seq, 4u);
}

// Reads the event stream on a thread of its own until `want` data lines arrived.
struct StreamReader {
  std::vector<std::string> lines;
  std::vector<std::string> pages;  // the page numbers the stream announced, before any data line
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> done{false};

  // The cookie and counts are captured by value because start() returns while the thread still
  // runs. The thread also uses this, so the reader must stay in place until it is joined.
  void start(int port, std::string cookie, size_t want) {
    thread = std::thread([this, port, cookie, want] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(10, 0);
      std::string buffer;
      c.Get("/events", {{"Cookie", cookie}}, [&](const char* data, size_t n) {
        // Chunks may break anywhere, so the bytes collect in buffer until a blank line closes an
        // event. From "data: x\n\nda" one event is taken and "da" waits for the next chunk.
        buffer.append(data, n);
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
          std::string event = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          static const std::string pageEvent = "event: page\ndata: ";
          if (event.rfind("data: ", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(event.substr(6));
          } else if (event.rfind(pageEvent, 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            // A number that arrives after the first data line is dropped, so a late announcement
            // shows up as an empty list.
            if (lines.empty()) pages.push_back(event.substr(pageEvent.size()));
          }
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Returning false cancels the request, which is how the thread leaves once it has enough
        // lines.
        return lines.size() < want;
      });
      // Set however the request ended: enough lines, a stream closed by the server, or the read
      // timeout.
      done = true;
    });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines.size();
  }
};

// Looks up to 500 times, 10 ms apart, so it gives up after about 5 seconds. The false result lets
// the calling test report the failure at its own line.
template <class F>
bool waitFor(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Batches 1 and 2 come before the full state and are left out, so the reader's three lines are 3,
// 4 and 5.
TEST_F(MirrorServerTest, StreamStartsWithTheFullStateThenGetsBatches) {
  std::string cookie = login();
  server.publish("{\"seq\":1,\"ops\":[]}");  // before anyone listens: nobody gets it
  StreamReader reader;
  reader.start(server.port(), cookie, 3);
  // A full-state request proves that the stream is registered; publishing earlier could miss it.
  ASSERT_TRUE(waitFor([&] { return fullRequests.load() == 1; }));
  // A batch published before the full state answers is already inside that state.
  server.publish("{\"seq\":2,\"ops\":[]}");
  server.publishFull("{\"seq\":3,\"ops\":[{\"op\":\"full\"}]}");
  server.publish("{\"seq\":4,\"ops\":[]}");
  server.publish("{\"seq\":5,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 3; }));
  // After the join nothing else touches lines, so they are read without the lock.
  reader.thread.join();
  EXPECT_EQ(reader.lines[0], "{\"seq\":3,\"ops\":[{\"op\":\"full\"}]}");
  EXPECT_EQ(reader.lines[1], "{\"seq\":4,\"ops\":[]}");
  EXPECT_EQ(reader.lines[2], "{\"seq\":5,\"ops\":[]}");
}

TEST_F(MirrorServerTest, EveryStreamFirstTellsItsPageANumberOfItsOwn) {
  // Two tabs of one session, and the same tab again after a reload: three pages, three numbers.
  std::string cookie = login();
  StreamReader readers[3];
  for (auto& r : readers) {
    r.start(server.port(), cookie, 1);
    // Opens the streams one after another: the pointer difference plus one gives 1, 2 and 3, the
    // number of requests expected so far.
    ASSERT_TRUE(waitFor([&] { return fullRequests.load() == &r - readers + 1; }));
  }
  // One full state answers the three waiting streams together.
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  std::set<std::string> seen;
  for (auto& r : readers) {
    ASSERT_TRUE(waitFor([&] { return r.done.load(); }));
    r.thread.join();
    ASSERT_EQ(r.pages.size(), 1u) << "the number comes before the state";
    EXPECT_GT(std::stoull(r.pages[0]), 0u);
    seen.insert(r.pages[0]);
  }
  EXPECT_EQ(seen.size(), 3u);
}

// Four streams may be open at once, and the fifth ends the first one.
TEST_F(MirrorServerTest, ANewPageTakesOverFromTheOldestWhenAllStreamsAreTaken) {
  std::string cookie = login();
  StreamReader readers[5];
  for (int i = 0; i < 4; ++i) {
    // 100 lines are more than will be sent, so these readers don't leave by themselves and an end
    // must come from the server.
    readers[i].start(server.port(), cookie, 100);
    ASSERT_TRUE(waitFor([&] { return server.streamCount() == i + 1; }));
  }
  readers[4].start(server.port(), cookie, 1);
  ASSERT_TRUE(waitFor([&] { return readers[0].done.load(); })) << "the oldest stream is ended";
  EXPECT_EQ(server.streamCount(), 4);
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return readers[4].done.load(); })) << "the newest stream is served";
  EXPECT_EQ(readers[4].lines.size(), 1u);
  // Ends the streams still waiting for more lines, so that the joins below can return.
  server.stop();
  for (auto& r : readers) r.thread.join();
}

// The reader wants 100 lines and gets one, so its end shows that stop() closed the stream.
TEST_F(MirrorServerTest, StopEndsOpenStreams) {
  std::string cookie = login();
  StreamReader reader;
  reader.start(server.port(), cookie, 100);
  ASSERT_TRUE(waitFor([&] { return server.streamCount() == 1; }));
  server.publishFull("{\"seq\":1,\"ops\":[]}");
  ASSERT_TRUE(waitFor([&] { return reader.count() == 1; }));
  server.stop();
  EXPECT_TRUE(waitFor([&] { return reader.done.load(); }));
  reader.thread.join();
  EXPECT_FALSE(server.running());
}

// Sends the request text as it stands and reads until the server closes, so the request must say
// "Connection: close". A failed connect gives an empty answer.
std::string rawRequest(const std::string& socketPath, const std::string& request) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // copy() adds no terminator; the zeroed structure and the byte left free supply it.
  socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// Without a TCP port the Host header is still judged: a foreign name gets 421, while a loopback
// name passes with a port the server doesn't listen on and then fails just for lack of the token.
TEST(MirrorServerUnix, ServesOnAUnixSocketWithTheSameChecks) {
  char dir[] = "/tmp/vxview-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/console.sock";
  mirrorServer server;
  MirrorServerConfig config;
  config.unixSocket = path;
  ASSERT_TRUE(server.start(config));
  EXPECT_EQ(server.port(), 0);

  std::string refused = rawRequest(path, "GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 421", 0), 0u) << refused;
  std::string noToken = rawRequest(path, "GET / HTTP/1.1\r\nHost: 127.0.0.1:8779\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(noToken.rfind("HTTP/1.1 403", 0), 0u) << noToken;
  std::string exchange = rawRequest(path, "GET /?token=" + server.token() +
                                              " HTTP/1.1\r\nHost: 127.0.0.1:8779\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(exchange.rfind("HTTP/1.1 303", 0), 0u) << exchange;
  EXPECT_NE(exchange.find("Set-Cookie: vxc_session="), std::string::npos);

  server.stop();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file goes with the server";
  ::rmdir(dir);
}

}  // namespace
}  // namespace vxview

namespace vxview {
namespace {

// Places one file to be served beside several that must not be: another type, a hidden name, a
// file outside the folder and a link to it.
TEST(MirrorServerResources, SkinFilesOnlyFromTheirFolder) {
  char dir[] = "/tmp/vxview-res-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string skin = std::string(dir) + "/skin";
  ASSERT_EQ(::mkdir(skin.c_str(), 0700), 0);
  // ASSERT_TRUE works here because the lambda returns void, but it leaves only the lambda, not the
  // test.
  auto put = [](const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(text, f);
    std::fclose(f);
  };
  put(skin + "/main.css", "body { flow: vertical }");
  put(skin + "/page.html", "<script>alert(1)</script>");
  put(skin + "/.hidden.css", "x");
  put(std::string(dir) + "/secret.css", "secret");
  // The link's own name looks as ordinary as main.css; what rules it out is that its target lies
  // outside the folder.
  ASSERT_EQ(::symlink((std::string(dir) + "/secret.css").c_str(), (skin + "/link.css").c_str()), 0);

  mirrorServer server;
  MirrorServerConfig config;
  config.port = 0;
  config.resourceDir = skin;
  ASSERT_TRUE(server.start(config));
  httplib::Client c("127.0.0.1", server.port());
  auto login = c.Get(("/?token=" + server.token()).c_str());
  ASSERT_TRUE(login);
  std::string cookie = login->get_header_value("Set-Cookie");
  httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};

  auto css = c.Get("/res/main.css", session);
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->body, "body { flow: vertical }");
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");

  // The paths try parent folders, plain and percent-encoded, a doubled slash and an encoded zero
  // byte. Two of them are other spellings of main.css, which is served under its plain name only.
  for (const char* path : {"/res/../secret.css", "/res/%2e%2e/secret.css", "/res/.hidden.css", "/res/page.html",
                           "/res/skin/../main.css", "/res//main.css", "/res/main.css%00.png", "/res/link.css"}) {
    auto res = c.Get(path, session);
    ASSERT_TRUE(res) << path;
    // The cases may be refused with different codes, so any status but 200 will do; the body check
    // makes sure the outside file's text doesn't leak into an error page.
    EXPECT_NE(res->status, 200) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
  }
  // The server stops before the folder it serves from is removed.
  server.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vxview
