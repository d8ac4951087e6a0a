// Remote control against the simulated viewer (tools/vxsim_viewer as bin/vxrc): the password asked, sent, stored
// and refused, the viewer's messages, the ends of a session with the descriptors and children counted, the
// stored password files against bytes computed here with EVP, and the master password.
#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/uiobserver.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/plantedLink.h"
#include "tests/support/testDriver.h"
#include "tests/support/toolProcess.h"
#include "tests/vxc/terminalFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/terminal.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/remote/vxrc_password.h"
#include "vxc/remote/vxrc_win.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kDigestByte = 0x5A;
constexpr std::uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr char kPassPhrase[] = "TestPhrase12345";

std::string md5(const std::string& bytes) {
  unsigned char out[16];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(out), 16);
}

// The digest of the whole system, computed independently: MD5(MD5(p) | digest byte | p).
std::string digestOf(const std::string& password) { return md5(md5(password) + char(kDigestByte) + password); }

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string hashOf(const std::string& password) { return hex(digestOf(password)); }

// AES-256-CBC under key material, key and IV from EVP_BytesToKey(SHA-1, the salt, 5 rounds).
std::string cipher(const std::string& keyMaterial, const std::string& plain, bool encrypt) {
  unsigned char key[32], iv[16];
  EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), kSalt, reinterpret_cast<const unsigned char*>(keyMaterial.data()), 16,
                 5, key, iv);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
  unsigned char out[512];
  int n = 0, m = 0;
  EVP_CipherUpdate(c, out, &n, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_CipherFinal_ex(c, out + n, &m);
  EVP_CIPHER_CTX_free(c);
  return std::string(reinterpret_cast<char*>(out), std::size_t(n + m));
}

std::string builtInKey() { return digestOf(kPassPhrase); }

int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// True when this process has no child left, running or unreaped.
bool noChildren() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Acts on windows as they open: each step waits for a window of its class to be shown, then runs once on the UI
// thread (posted, so it runs inside whatever modal loop shows the window).
class windowSteps : public vxwin::UiObserver {
 public:
  struct step {
    std::u16string className;
    std::function<void(HWND)> act;
  };
  windowSteps() { vxwin::addObserver(this); }
  ~windowSteps() override { vxwin::removeObserver(this); }
  void add(std::u16string className, std::function<void(HWND)> act) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back({std::move(className), std::move(act)});
  }
  std::size_t left() {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_.size();
  }
  void windowChanged(const vxwin::WindowInfo& info) override { seen(info.hwnd, info.className, info.visible); }
  void windowCreated(const vxwin::WindowInfo& info) override { seen(info.hwnd, info.className, info.visible); }
  void dialogShown(HWND hwnd, const vxwin::DialogTemplate&) override { seen(hwnd, u"#32770", true); }

 private:
  void seen(HWND hwnd, const std::u16string& className, bool visible) {
    if (!visible || hwnd == lastActedOn_) return;
    std::function<void(HWND)> act;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (steps_.empty() || steps_.front().className != className) return;
      act = std::move(steps_.front().act);
      steps_.pop_front();
      lastActedOn_ = hwnd;
    }
    vxwin::postTask(hwnd, [act, hwnd] { act(hwnd); });
  }
  std::mutex lock_;
  std::deque<step> steps_;
  HWND lastActedOn_ = nullptr;
};

void typePassword(HWND window, const char* selector, const std::u16string& text, bool store) {
  htmlayout::test::Driver ui(window);
  EXPECT_TRUE(ui.type(selector, text));
  if (ui.exists("button#check_tostore")) ui.check("button#check_tostore", store);
  EXPECT_TRUE(ui.click("button#password_ok"));
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class vxrcTest : public vxctest::terminalFixture {
 protected:
  HWND main = nullptr;
  std::string viewer, transcript, scriptPath;
  std::unique_ptr<::terminal> term;
  int descriptorsBefore = 0;

  void SetUp() override {
    terminalFixture::SetUp();
    viewer = vxtest::toolPath("vxsim_viewer");
    if (viewer.empty()) GTEST_SKIP() << "tools/vxsim_viewer is not built";
    ASSERT_EQ(::symlink(viewer.c_str(), (install.folder(2) + "vxrc").c_str()), 0);
    setInstallSettings();
    main = vxtest::ownClassWindow(u"VxrcTestMain", {0, 0, 1200, 900});
    vxapp::setMainWindow(main);
    transcript = install.root() + "transcript";
    scriptPath = install.root() + "viewer.script";
    ::setenv("VXSIM_VIEWER_SCRIPT", scriptPath.c_str(), 1);
    vxrcStore() = vxrcStoreState{};
    term = std::make_unique<::terminal>(nettest::macOf("00:1A:2B:3C:4D:5E"), address(192, 0, 2, 10), "t1", u"");
    uiTerminals::add(term.get());
    descriptorsBefore = openDescriptors();
  }
  void TearDown() override {
    vxrc_shutdown();
    uiTerminals::reset();
    term.reset();
    vxapp::setMainWindow(nullptr);
    if (main) vxwin::destroyWindow(main);
    ::unsetenv("VXSIM_VIEWER_SCRIPT");
    vxrcStore() = vxrcStoreState{};
    aesResetSettings();
    terminalFixture::TearDown();
  }

  static std::uint32_t address(int a, int b, int c, int d) {
    return std::uint32_t(a) | std::uint32_t(b) << 8 | std::uint32_t(c) << 16 | std::uint32_t(d) << 24;
  }

  void setInstallSettings() {
    reg::Key k = reg::invalidKey;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
    const std::uint32_t byte = kDigestByte;
    reg::setValue(k, std::string_view("PasswordDigestByte"), reg::dword, &byte, 4);
    reg::setValue(k, std::string_view("AesSalt"), reg::binary, kSalt, 8);
    const std::u16string phrase = wide(kPassPhrase);
    reg::setValue(k, std::string_view("AesPassPhrase"), reg::sz, phrase.c_str(), std::uint32_t(phrase.size() * 2 + 2));
    reg::closeKey(k);
    ASSERT_TRUE(aesLoadSettings());
  }

  void script(const std::string& body) { install.writeFile(scriptPath, "transcript " + transcript + "\n" + body); }
  std::string transcriptText() const { return install.readFile(transcript); }
  int transcriptCount(const std::string& what) const {
    const std::string text = transcriptText();
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  }
  std::string passwordFile() const { return install.folder(9) + "00.1A.2B.3C.4D.5E.vxrcpassword"; }

  // Serves the UI thread's messages until the condition holds; false after the time-out.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      vxwin::pumpMessages();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < term->log.count; ++i) {
      const logLine* l = term->log.lineAt(i);
      std::string line;
      for (std::uint16_t k = 0; k < l->length; ++k) line += char(l->text[k]);
      out.push_back(line);
    }
    return out;
  }

  // Every session over, every viewer reaped, no descriptor left open.
  void expectAllGone() {
    EXPECT_EQ(vxrc_runningSessions(), 0u);
    EXPECT_TRUE(vxrc_waitForEndedViewers(8000));
    EXPECT_TRUE(noChildren());
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }

  void setSettings(std::uint32_t save, std::uint32_t type) {
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_savePasswords", save));
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_saveType", type));
  }
  void writeCheckFile(const std::string& masterPassword) {
    install.writeFile(install.folder(9) + "vxrc_key.vxc",
                      cipher(digestOf(masterPassword), "Varnex remote control passwords check text", true));
  }
};

// The password is asked (no file stored), sent to a new viewer, accepted and stored under the built-in key
// material; the viewer's log lines reach the terminal's log, split or not, and unknown codes are passed over.
// The password itself is nowhere but in the window; its hash only on the pipe and in the stored file.
TEST_F(vxrcTest, askedAcceptedStoredAndLogged) {
  script("accept " + hashOf("secret") +
         "\nask\nverify\nlog-split split line of %ip\ncode 0\ncode 5\ncode 200\nlog after the codes\nwait-end\n");
  windowSteps steps;
  steps.add(u"VXRCPasswordName", [](HWND w) { typePassword(w, "input#VXRCPassword", u"secret", true); });
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return logLines().size() == 2; }));
  EXPECT_EQ(logLines(), (std::vector<std::string>{"split line of 192.0.2.10", "after the codes"}));
  // The first viewer was ended for the window; the second got the hash at once.
  EXPECT_EQ(transcriptCount("] start "), 2);
  EXPECT_EQ(transcriptCount("] password " + hashOf("secret") + "\n"), 1);
  EXPECT_EQ(transcriptCount("] end byte"), 1);
  EXPECT_EQ(vxrc_runningSessions(), 1u);
  EXPECT_NE(vxwin::findWindow(u"RARodoveVXRC", u"VXRC 192.0.2.10 Display 1"), nullptr);
  // Stored: "0" and the hash under the built-in key material; private to its owner.
  const std::string file = install.readFile(passwordFile());
  ASSERT_EQ(file.size(), 49u);
  EXPECT_EQ(file[0], '0');
  EXPECT_EQ(cipher(builtInKey(), file.substr(1), false), hashOf("secret"));
  struct stat st {};
  ASSERT_EQ(::stat(passwordFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::uint32_t save = 0, size = 4;
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::openKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), reg::query, &k), reg::ok);
  EXPECT_EQ(reg::queryValue(k, std::string_view("VXRC_savePasswords"), nullptr, &save, &size), reg::ok);
  reg::closeKey(k);
  EXPECT_EQ(save, 1u);

  vxrc_close(term.get());
  EXPECT_EQ(vxwin::findWindow(u"RARodoveVXRC"), nullptr);
  expectAllGone();
  EXPECT_EQ(transcriptCount("] end byte"), 2);
  // Neither the password nor its hash in the arguments or the environment of a viewer, nor in the console's log.
  const std::string text = transcriptText();
  EXPECT_EQ(text.find("secret"), std::string::npos);
  for (const char* marker : {"] start ", "] env "})
    for (std::size_t at = 0; (at = text.find(marker, at)) != std::string::npos; ++at) {
      const std::string line = text.substr(at, text.find('\n', at) - at);
      EXPECT_EQ(line.find(hashOf("secret")), std::string::npos) << line;
    }
  for (const std::string& line : recorder.lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find(hashOf("secret")), std::string::npos) << line;
  }
  EXPECT_EQ(steps.left(), 0u);
}

// A refused password: the box, the stored file deleted, the window again, the rest of the 11 seconds on the
// message layer's clock (3 s gone: the wait lasts 8 s), then a new viewer that gets the new password.
TEST_F(vxrcTest, refusedPasswordWaitsOutElevenSecondsAndRestarts) {
  vxwin::ManualClock clock;
  install.writeFile(passwordFile(), "0" + cipher(builtInKey(), hashOf("stale"), true));
  script("accept " + hashOf("right") + "\nask\nverify\nwait-end\n");
  boxes.answer(vxwin::IDOK);
  windowSteps steps;
  std::atomic<bool> openAt7999{false};
  std::thread ticker;
  steps.add(u"VXRCPasswordName", [&](HWND w) {
    EXPECT_FALSE(install.exists(passwordFile()));  // deleted once the box was answered with OK
    clock.advance(3000);
    typePassword(w, "input#VXRCPassword", u"right", false);
  });
  steps.add(u"#32770", [&](HWND w) {
    // The clock moves from another thread, so the dialog's own loop sees its timer come due.
    ticker = std::thread([&, w] {
      std::this_thread::sleep_for(100ms);
      clock.advance(7999);
      std::this_thread::sleep_for(200ms);
      openAt7999 = vxwin::isWindow(w);
      clock.advance(1);
    });
  });
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return transcriptCount("] sent 3") == 1; }));
  if (ticker.joinable()) ticker.join();
  EXPECT_TRUE(openAt7999);
  EXPECT_EQ(steps.left(), 0u);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].box.flags, vxwin::MB_OKCANCEL);
  EXPECT_EQ(shown[0].box.text.substr(0, 61), u"Указан неверный пароль для удаленного управления терминалом.\n");
  EXPECT_EQ(transcriptCount("] password " + hashOf("stale")), 1);
  EXPECT_EQ(transcriptCount("] password " + hashOf("right")), 1);
  EXPECT_EQ(transcriptCount("] start "), 2);
  vxrc_close(term.get());
  expectAllGone();
}

// Eleven seconds or more since the refusal: the password is taken without the wait.
TEST_F(vxrcTest, noWaitOnceElevenSecondsHavePassed) {
  vxwin::ManualClock clock;
  vxwin::UiRecorder shown;
  windowSteps steps;
  steps.add(u"VXRCPasswordName", [](HWND w) { typePassword(w, "input#VXRCPassword", u"late", false); });
  const std::uint32_t refusedAt = vxwin::tickCount() - 11000;
  EXPECT_TRUE(vxrc_askPassword(term.get(), std::int64_t(refusedAt)));
  EXPECT_EQ(std::string(term->remotePassword), hashOf("late"));
  EXPECT_TRUE(shown.dialogs().empty());
}

// Cancel in the wrong-password box ends the session and keeps the stored file; a terminal without a valid address
// gets its box and no viewer.
TEST_F(vxrcTest, cancelledRefusalAndNoAddress) {
  const std::string stored = "0" + cipher(builtInKey(), hashOf("stale"), true);
  install.writeFile(passwordFile(), stored);
  script("ask\nverify\nwait-end\n");
  boxes.answer(vxwin::IDCANCEL);
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return boxes.shown().size() == 1 && vxrc_runningSessions() == 0; }));
  EXPECT_EQ(install.readFile(passwordFile()), stored);
  EXPECT_EQ(term->remotePassword[0], 0);
  expectAllGone();

  for (std::uint32_t ip : {0u, 0xFFFFFFFFu}) {
    term->ip = ip;
    boxes.clear();
    vxrc_start(term.get());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, u"Не указан корректный IP терминала.");
    EXPECT_EQ(vxrc_runningSessions(), 0u);
  }
}

// However a viewer ends its side, the session ends, its pipe ends are closed and the viewer is reaped; a viewer
// that ignores the end byte is stopped.
TEST_F(vxrcTest, everyEndOfAViewerClosesAndReaps) {
  struct scenario {
    const char* name;
    std::string script;
    bool closeFromConsole;
  };
  const std::string held = hashOf("held");
  const scenario cases[] = {
      {"crash", "log before the crash\ncrash\n", false},
      {"empty log text", "log-empty\nsleep 30000\n", false},
      {"output ends", "log one line\nexit 0\n", false},
      {"text cut short", "code 1\ncode 40\nexit 0\n", false},
      {"end byte ignored", "ignore-end\n", true},
      // Asks and goes before the answer: writing to it must fail quietly, not end the console.
      {"gone before the answer", "code 2\nexit 0\n", false},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(term->remotePassword, held.c_str(), 33);
    boxes.clear();
    ::unlink(transcript.c_str());
    script(c.script);
    vxrc_start(term.get());
    ASSERT_EQ(vxrc_runningSessions(), 1u);
    if (std::string(c.name) == "gone before the answer") {
      // Let the viewer go before the console answers its request.
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (transcriptCount("] exit") == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(100ms);
    }
    if (c.closeFromConsole) {
      ASSERT_TRUE(runUntil([&] { return transcriptCount("] start") == 1; }));
      vxrc_close(term.get());
    }
    ASSERT_TRUE(runUntil([&] { return vxrc_runningSessions() == 0; }));
    expectAllGone();
  }
}

// The terminal goes while its viewer floods the log: the session ends with it and nothing touches it afterwards.
TEST_F(vxrcTest, deletingTheTerminalEndsItsSession) {
  script("log-until-end flood\n");
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return term->log.count > 20; }));
  uiTerminals::remove(term.get());
  term.reset();
  EXPECT_EQ(vxrc_runningSessions(), 0u);
  for (int i = 0; i < 50; ++i) {
    vxwin::pumpMessages();
    std::this_thread::sleep_for(2ms);
  }
  expectAllGone();
}

// A second request while the session runs starts no second viewer.
TEST_F(vxrcTest, aRunningSessionIsNotStartedTwice) {
  std::memcpy(term->remotePassword, hashOf("held").c_str(), 33);
  script("ask\ncode 3\nwait-end\n");
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return vxwin::findWindow(u"RARodoveVXRC") != nullptr; }));
  vxrc_start(term.get());
  EXPECT_EQ(vxrc_runningSessions(), 1u);
  EXPECT_EQ(transcriptCount("] start"), 1);
  // The held password went at once: no file was read, none was stored (storing is off).
  EXPECT_FALSE(install.exists(passwordFile()));
  // Closing the viewer's display ends the session.
  vxwin::postMessage(vxwin::findWindow(u"RARodoveVXRC"), vxwin::WM_CLOSE, 0, 0);
  ASSERT_TRUE(runUntil([&] { return vxrc_runningSessions() == 0; }));
  expectAllGone();
  EXPECT_EQ(transcriptCount("] end byte"), 1);
}

// A request that needs a window waits while a dialog is open: another terminal's password window, or any dialog
// that keeps the main window disabled. Only one password window is ever open.
TEST_F(vxrcTest, requestsWaitWhileADialogIsOpen) {
  auto second = std::make_unique<::terminal>(nettest::macOf("00:1A:2B:3C:4D:5F"), address(192, 0, 2, 11), "t2", u"");
  uiTerminals::add(second.get());
  script("ask\nwait-end\n");
  windowSteps steps;
  std::size_t windowsWhileFirstOpen = 0;
  steps.add(u"VXRCPasswordName", [&](HWND w) {
    // The second viewer's request comes in while this window is open.
    runUntil([&] { return transcriptCount("] sent 2") == 2; });
    for (int i = 0; i < 20; ++i) {
      vxwin::pumpMessages();
      std::this_thread::sleep_for(5ms);
    }
    windowsWhileFirstOpen = vxwin::findWindows(u"VXRCPasswordName").size();
    htmlayout::test::Driver(w).click("button#password_cancel");
  });
  steps.add(u"VXRCPasswordName", [](HWND w) { htmlayout::test::Driver(w).escape(); });
  vxrc_start(term.get());
  vxrc_start(second.get());
  ASSERT_TRUE(runUntil([&] { return steps.left() == 0 && vxrc_runningSessions() == 0; }));
  EXPECT_EQ(windowsWhileFirstOpen, 1u);
  expectAllGone();

  // The main window disabled by some other dialog: the request waits until it is enabled again.
  ::unlink(transcript.c_str());
  vxwin::enableWindow(main, false);
  steps.add(u"VXRCPasswordName", [](HWND w) { htmlayout::test::Driver(w).escape(); });
  vxrc_start(term.get());
  ASSERT_TRUE(runUntil([&] { return transcriptCount("] sent 2") == 1; }));
  for (int i = 0; i < 30; ++i) {
    vxwin::pumpMessages();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(steps.left(), 1u);
  EXPECT_EQ(vxwin::findWindow(u"VXRCPasswordName"), nullptr);
  vxwin::enableWindow(main, true);
  ASSERT_TRUE(runUntil([&] { return steps.left() == 0 && vxrc_runningSessions() == 0; }));
  expectAllGone();
}

// The password window: centred on the main window, an empty password refused with a box, the show/hide button,
// only the first 16 characters counted, the store check box written back, and the link to the storage page.
TEST_F(vxrcTest, thePasswordWindow) {
  windowSteps steps;
  steps.add(u"VXRCPasswordName", [&](HWND w) {
    vxwin::Rect r;
    vxwin::getWindowRect(w, &r);
    EXPECT_EQ(r, (vxwin::Rect{600 - 225, 450 - 85, 600 + 225, 450 + 85}));
    htmlayout::test::Driver ui(w);
    EXPECT_TRUE(ui.enter("input#VXRCPassword"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, u"Не указан пароль для удаленного управления.");
    EXPECT_TRUE(vxwin::isWindow(w));
    EXPECT_TRUE(ui.click("button#view"));
    EXPECT_EQ(ui.find("input#VXRCPassword").attribute("type"), u"text");
    EXPECT_TRUE(ui.click("button#view"));
    EXPECT_EQ(ui.find("input#VXRCPassword").attribute("type"), u"password");
    ui.type("input#VXRCPassword", u"abcdefghijklmnopqrst");
    EXPECT_TRUE(ui.check("button#check_tostore", true));
    EXPECT_TRUE(ui.enter("input#VXRCPassword"));
  });
  char password[33];
  EXPECT_TRUE(VXRCPasswordDialog(password));
  EXPECT_EQ(std::string(password), hashOf("abcdefghijklmnop"));
  vxrcStore().VXRC_savePasswords = 0;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 1);

  // Unchecked and cancelled: nothing given, the setting as it was.
  steps.add(u"VXRCPasswordName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    ui.type("input#VXRCPassword", u"typed");
    ui.check("button#check_tostore", false);
    ui.click("button#password_cancel");
  });
  EXPECT_FALSE(VXRCPasswordDialog(password));
  EXPECT_EQ(std::string(password, 33), std::string(33, '\0'));
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 1);

  // The storage link: the utilities on the password-storage page, and no password.
  console().currentUtility = httpsServiceUtility;
  steps.add(u"VXRCPasswordName", [](HWND w) { htmlayout::test::Driver(w).click("button#storage_utility"); });
  EXPECT_FALSE(VXRCPasswordDialog(password));
  EXPECT_EQ(console().currentUtility, 1);
  EXPECT_EQ(console().consoleMode, 1);
  EXPECT_TRUE(vxwin::isWindowEnabled(main));
}

// The viewer is the program of the bin folder and nothing else: one in the current folder or on the search path
// is never started.
TEST_F(vxrcTest, theViewerComesOnlyFromTheBinFolder) {
  ::unlink((install.folder(2) + "vxrc").c_str());
  const std::string planted = install.root() + "planted/";
  install.makeFolder(planted);
  ASSERT_EQ(::symlink(viewer.c_str(), (planted + "vxrc").c_str()), 0);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ASSERT_EQ(::chdir(planted.c_str()), 0);
  ::setenv("PATH", (planted + ":" + path).c_str(), 1);
  script("ask\nwait-end\n");
  vxrc_start(term.get());
  EXPECT_EQ(::chdir(cwd), 0);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(vxrc_runningSessions(), 0u);
  EXPECT_TRUE(reported("vxrc_win:439"));
  EXPECT_FALSE(install.exists(transcript));
  EXPECT_TRUE(noChildren());
}

// Shutdown ends every session and waits for every viewer, also one that ignores the end byte.
TEST_F(vxrcTest, shutdownEndsEveryViewer) {
  auto second = std::make_unique<::terminal>(nettest::macOf("00:1A:2B:3C:4D:5F"), address(192, 0, 2, 11), "t2", u"");
  script("ignore-end\n");
  vxrc_start(term.get());
  vxrc_start(second.get());
  EXPECT_EQ(vxrc_runningSessions(), 2u);
  ASSERT_TRUE(runUntil([&] { return transcriptCount("] start") == 2; }));
  vxrc_shutdown();
  EXPECT_EQ(vxrc_runningSessions(), 0u);
  EXPECT_TRUE(noChildren());
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
  EXPECT_EQ(transcriptCount("] ignoring the end"), 2);
}

// ---------------------------------------------------------------- stored password files

TEST_F(vxrcTest, storedFilesAreReadAsTheirTypeSays) {
  struct row {
    const char* name;
    std::string bytes;
    bool loaded;
    bool stays;
  };
  const std::string underBuiltIn = cipher(builtInKey(), hashOf("p0"), true);
  const std::string underMaster = cipher(digestOf("master"), hashOf("p1"), true);
  const row rows[] = {
      {"type 0", "0" + underBuiltIn, true, true},
      {"type 1", "1" + underMaster, true, true},
      {"48 bytes are type 1", underMaster, true, true},
      {"unknown type", "2" + underBuiltIn, false, true},
      {"50 bytes", "0" + underBuiltIn + "x", false, true},
      {"47 bytes", underBuiltIn.substr(0, 47), false, true},
      {"empty", "", false, false},
  };
  ASSERT_EQ(masterKey_set(digestOf("master").data(), 16), 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(term->remotePassword, 0, 33);
    install.writeFile(passwordFile(), r.bytes);
    EXPECT_EQ(vxrc_loadPassword(term.get()), r.loaded);
    const std::string expected = !r.loaded ? "" : r.bytes[0] == '0' ? hashOf("p0") : hashOf("p1");
    EXPECT_EQ(std::string(term->remotePassword), expected);
    EXPECT_EQ(install.exists(passwordFile()), r.stays);
  }
  // No file: one is made to be read, found empty and removed again.
  ::unlink(passwordFile().c_str());
  EXPECT_FALSE(vxrc_loadPassword(term.get()));
  EXPECT_FALSE(install.exists(passwordFile()));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(vxrcTest, savedFilesFollowTheSettings) {
  std::memcpy(term->remotePassword, hashOf("pw").c_str(), 33);
  // Storing off: an existing file stays as it is.
  setSettings(0, 0);
  install.writeFile(passwordFile(), "old");
  vxrc_savePassword(term.get());
  EXPECT_EQ(install.readFile(passwordFile()), "old");
  // Under the master key, with the master key known.
  setSettings(1, 1);
  ASSERT_EQ(masterKey_set(digestOf("master").data(), 16), 0);
  vxrc_savePassword(term.get());
  std::string file = install.readFile(passwordFile());
  ASSERT_EQ(file.size(), 49u);
  EXPECT_EQ(file[0], '1');
  EXPECT_EQ(cipher(digestOf("master"), file.substr(1), false), hashOf("pw"));
  // A failed write keeps the file that was there.
  setSettings(1, 0);
  vxfs::failNext(vxfs::Op::write, vxtest::TempInstall::console(passwordFile()));
  vxrc_savePassword(term.get());
  EXPECT_EQ(install.readFile(passwordFile()), file);
  vxrc_savePassword(term.get());
  file = install.readFile(passwordFile());
  EXPECT_EQ(file[0], '0');
  EXPECT_EQ(cipher(builtInKey(), file.substr(1), false), hashOf("pw"));
}

// ---------------------------------------------------------------- the master password

// No master password set, a wrong one then the right one, and "I do not know it": what reading a type-1 file gets.
TEST_F(vxrcTest, masterPasswordFlows) {
  const std::string stored = "1" + cipher(digestOf("master"), hashOf("p1"), true);
  install.writeFile(passwordFile(), stored);
  const std::string check = install.folder(9) + "vxrc_key.vxc";

  // None set: the box, no password, and an empty check file left behind.
  EXPECT_FALSE(vxrc_loadPassword(term.get()));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text.substr(0, 35), u"Указано шифровать пароли при сохран");
  EXPECT_TRUE(install.exists(check));
  EXPECT_EQ(install.readFile(check), "");
  EXPECT_FALSE(masterKeyIsSet());

  // Wrong, then right: the wrong-password box between two windows.
  writeCheckFile("master");
  boxes.clear();
  windowSteps steps;
  steps.add(u"VXMasterName", [](HWND w) {
    vxwin::Rect r;
    vxwin::getWindowRect(w, &r);
    EXPECT_EQ(r, (vxwin::Rect{600 - 290, 450 - 100, 600 + 290, 450 + 100}));
    typePassword(w, "input#VXMaster", u"wrong", false);
  });
  steps.add(u"VXMasterName", [](HWND w) { typePassword(w, "input#VXMaster", u"master", false); });
  EXPECT_TRUE(vxrc_loadPassword(term.get()));
  EXPECT_EQ(std::string(term->remotePassword), hashOf("p1"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Введен неправильный пароль шифрования паролей.");
  EXPECT_EQ(steps.left(), 0u);
  EXPECT_TRUE(masterKeyIsSet());
  EXPECT_EQ(vxrc_checkMasterPassword(vxrcStore().masterKey), 1);

  // Not known: the window's cancel gives no password and no key.
  masterKey_wipe();
  std::memset(term->remotePassword, 0, 33);
  steps.add(u"VXMasterName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    EXPECT_EQ(ui.text("button#password_cancel"), u"Не знаю пароль шифрования паролей");
    EXPECT_TRUE(ui.click("button#password_cancel"));
  });
  EXPECT_FALSE(vxrc_loadPassword(term.get()));
  EXPECT_FALSE(masterKeyIsSet());
  EXPECT_EQ(term->remotePassword[0], 0);
  EXPECT_EQ(install.readFile(passwordFile()), stored);

  // Saving under the master key with the window left: nothing stored.
  setSettings(1, 1);
  ::unlink(passwordFile().c_str());
  std::memcpy(term->remotePassword, hashOf("p2").c_str(), 33);
  steps.add(u"VXMasterName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    EXPECT_EQ(ui.text("button#password_cancel"), u"Не сохранять пароль");
    EXPECT_TRUE(ui.escape());
  });
  vxrc_savePassword(term.get());
  EXPECT_FALSE(install.exists(passwordFile()));
  EXPECT_EQ(steps.left(), 0u);
}

// A link planted at the check file, to nothing or to someone's file: nothing is read or made through it; the
// refusal is logged and shown as the read-error box, whose Cancel ends the check as a failed read. A stored
// password file is a file of the same folder and is refused the same way.
TEST_F(vxrcTest, aLinkAtAKeyFileIsRefusedAndNothingIsMadeThroughIt) {
  std::uint8_t key[16];
  std::memcpy(key, digestOf("master").data(), 16);
  const std::string check = install.folder(9) + "vxrc_key.vxc";
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    for (const std::string& file : {check, passwordFile()}) {
      vxtest::PlantedLink link(file, to);
      SCOPED_TRACE(file + ", " + link.kind());
      boxes.clear();
      recorder.clear();
      boxes.answer(vxwin::IDRETRY).answer(vxwin::IDCANCEL);
      if (file == check) {
        EXPECT_EQ(vxrc_checkMasterPassword(key), -2);
      } else {
        EXPECT_FALSE(vxrc_loadPassword(term.get()));
        EXPECT_EQ(term->remotePassword[0], 0);
      }
      EXPECT_EQ(link.passedThrough(), "");
      EXPECT_EQ(linesWith(file + " is a symbolic link: a key file is not read through it."), 2);
      const auto shown = boxes.shown();
      ASSERT_EQ(shown.size(), 2u);
      const std::u16string named = file == check ? keyCheckFilePath() : vxrc_passwordFilePath(term.get());
      EXPECT_EQ(shown[1].box.text, u"Ошибка при чтении из файла " + named +
                                       u". (Errno 40)\nВероятно у вас нет прав доступа к каталогу ключей.");
    }
  }
}

TEST_F(vxrcTest, checkFileAndSettings) {
  const std::string check = install.folder(9) + "vxrc_key.vxc";
  std::uint8_t key[16];
  std::memcpy(key, digestOf("master").data(), 16);
  EXPECT_EQ(vxrc_checkMasterPassword(key), -3);  // no file: made empty, no check value
  writeCheckFile("other");
  EXPECT_EQ(vxrc_checkMasterPassword(key), 0);
  ASSERT_EQ(masterKey_set(key, 16), 0);
  ASSERT_TRUE(vxrc_writeKeyCheck());
  EXPECT_EQ(install.readFile(check), cipher(digestOf("master"), "Varnex remote control passwords check text", true));
  struct stat st {};
  ASSERT_EQ(::stat(check.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(vxrc_checkMasterPassword(key), 1);
  for (std::size_t size : {47u, 49u}) {
    install.writeFile(check, std::string(size, 'x'));
    EXPECT_EQ(vxrc_checkMasterPassword(key), -3);
  }
  install.writeFile(check, std::string(48, '\0'));
  EXPECT_EQ(vxrc_checkMasterPassword(key), -3);
  std::uint8_t unset[16] = {};
  EXPECT_EQ(vxrc_checkMasterPassword(unset), -1);
  EXPECT_EQ(masterKey_set(nullptr, 16), 22);
  EXPECT_EQ(masterKey_set(key, 17), 34);
  EXPECT_FALSE(masterKeyIsSet());

  // Settings: no key keeps the values; a key without values gives off and 1.
  vxrcStore().VXRC_saveType = 0;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_saveType, 0u);
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k), reg::ok);
  reg::closeKey(k);
  vxrcStore().VXRC_savePasswords = 1;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 0);
  EXPECT_EQ(vxrcStore().VXRC_saveType, 1u);
}

}  // namespace
