// Remote control against the simulated viewer (tools/vxsim_viewer as bin/vxrc): a terminal with an address,
// the viewer in the installation's bin folder, the window steps that answer the password and master-password
// windows as they open, and digests and ciphers computed here with EVP to check the stored files against.
#pragma once

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/uiobserver.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/plantedLink.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "tests/support/toolProcess.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/remote/vxrc_password.h"
#include "vxc/remote/vxrc_win.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxrctest {

using namespace std::chrono_literals;

// Prepares one terminal, one viewer and known secrets for each remote-control test, and recomputes
// independently what the stored files should hold. The constants here go two ways:
// setInstallSettings writes them to the registry for the AES code to load, and digestOf and cipher
// use them directly, so both sides agree only while they share the same values. During a test,
// script directs the viewer, windowSteps answers windows while runUntil serves messages, and the
// transcript and log show what happened. SetUp records the open descriptors last, and
// expectAllGone compares against that count.
inline constexpr std::uint8_t kDigestByte = 0x5A;
inline constexpr std::uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr char kPassPhrase[] = "TestPhrase12345";

// Returns 16 raw bytes, not text. They may include zeros, so the string is built with an explicit
// length.
inline std::string md5(const std::string& bytes) {
  unsigned char out[16];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(out), 16);
}

// The digest of the whole system, computed independently: MD5(MD5(p) | digest byte | p).
inline std::string digestOf(const std::string& password) { return md5(md5(password) + char(kDigestByte) + password); }

// Two lower-case digits per byte, high half first: 0xA5 gives "a5". The loop variable is unsigned
// because a negative char would make the shift index outside the digits.
inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The digest as 32 hex characters; digestOf gives the same value as 16 raw bytes, which is the
// form cipher takes.
inline std::string hashOf(const std::string& password) { return hex(digestOf(password)); }

// AES-256-CBC under key material, key and IV from EVP_BytesToKey(SHA-1, the salt, 5 rounds).
inline std::string cipher(const std::string& keyMaterial, const std::string& plain, bool encrypt) {
  unsigned char key[32], iv[16];
  // Reads exactly 16 bytes of key material whatever the string's length, so the caller must pass
  // at least that many; a digestOf result fits exactly.
  EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), kSalt, reinterpret_cast<const unsigned char*>(keyMaterial.data()), 16,
                 5, key, iv);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
  // CBC padding rounds the text up to the next whole block and adds a full block when it is
  // already whole, so at most 511 plain bytes fit here when encrypting.
  unsigned char out[512];
  int n = 0, m = 0;
  EVP_CipherUpdate(c, out, &n, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_CipherFinal_ex(c, out + n, &m);
  EVP_CIPHER_CTX_free(c);
  // Update gives the whole blocks and Final the padded last one: encrypting 42 bytes gives n = 32
  // and m = 16, 48 in all.
  return std::string(reinterpret_cast<char*>(out), std::size_t(n + m));
}

inline std::string builtInKey() { return digestOf(kPassPhrase); }

// The count includes "." and ".." and the descriptor opendir itself holds, so it means something
// only when compared with another call's result.
inline int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// True when this process has no child left, running or unreaped.
inline bool noChildren() {
  int status = 0;
  // waitpid gives 0 while a child still runs and its pid when one has ended, and in that case
  // reaps it. Both count as a child left; only -1 with ECHILD means none.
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
  // Steps are served strictly in the order added: a later step is not considered until the window
  // of the one before it has appeared.
  void add(std::u16string className, std::function<void(HWND)> act) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back({std::move(className), std::move(act)});
  }
  // A step leaves the queue when its action is posted, so 0 says that every window was seen, not
  // that the last action has finished.
  std::size_t left() {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_.size();
  }
  void windowChanged(const vxwin::WindowInfo& info) override { seen(info.hwnd, info.className, info.visible); }
  void windowCreated(const vxwin::WindowInfo& info) override { seen(info.hwnd, info.className, info.visible); }
  // A dialog made from a template is matched under the system's dialog class name and counts as
  // visible at once.
  void dialogShown(HWND hwnd, const vxwin::DialogTemplate&) override { seen(hwnd, u"#32770", true); }

 private:
  void seen(HWND hwnd, const std::u16string& className, bool visible) {
    // One window can be reported several times, as created, changed and shown. Without the check
    // on the last window, two queued steps of the same class could both be spent on the first
    // window.
    if (!visible || hwnd == lastActedOn_) return;
    std::function<void(HWND)> act;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (steps_.empty() || steps_.front().className != className) return;
      act = std::move(steps_.front().act);
      steps_.pop_front();
      lastActedOn_ = hwnd;
    }
    // Posted after the lock is released, with its own copy of the action, so the action may itself
    // call add or left.
    vxwin::postTask(hwnd, [act, hwnd] { act(hwnd); });
  }
  std::mutex lock_;
  std::deque<step> steps_;
  HWND lastActedOn_ = nullptr;
};

// The store choice applies only where the window has that check box; elsewhere it is ignored.
inline void typePassword(HWND window, const char* selector, const std::u16string& text, bool store) {
  htmlayout::test::Driver ui(window);
  EXPECT_TRUE(ui.type(selector, text));
  if (ui.exists("button#check_tostore")) ui.check("button#check_tostore", store);
  EXPECT_TRUE(ui.click("button#password_ok"));
}

// Widens char by char without decoding, so it suits ASCII text only.
inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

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
    // The viewer gets the name vxrc in the installation's folder by a link, so the built tool
    // itself stays where it is.
    ASSERT_EQ(::symlink(viewer.c_str(), (install.folder(2) + "vxrc").c_str()), 0);
    setInstallSettings();
    main = vxtest::ownClassWindow(u"VxrcTestMain", {0, 0, 1200, 900});
    vxapp::setMainWindow(main);
    transcript = install.root() + "transcript";
    scriptPath = install.root() + "viewer.script";
    ::setenv("VXSIM_VIEWER_SCRIPT", scriptPath.c_str(), 1);
    // The store outlives a single test, so it is reset here and again in TearDown.
    vxrcStore() = vxrcStoreState{};
    term = std::make_unique<::terminal>(nettest::macOf("00:1A:2B:3C:4D:5E"), address(192, 0, 2, 10), "t1", u"");
    // The list gets a bare pointer while term keeps ownership; TearDown therefore empties the list
    // before it frees the terminal.
    uiTerminals::add(term.get());
    descriptorsBefore = openDescriptors();
  }
  void TearDown() override {
    // Sessions end first, while the terminal and the main window they may use still exist.
    vxrc_shutdown();
    uiTerminals::reset();
    term.reset();
    vxapp::setMainWindow(nullptr);
    // Still null when SetUp skipped the test before making the window.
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
    // The size is in bytes and includes the terminator: 15 characters give 32.
    reg::setValue(k, std::string_view("AesPassPhrase"), reg::sz, phrase.c_str(), std::uint32_t(phrase.size() * 2 + 2));
    reg::closeKey(k);
    // Loading must follow the writes, or the AES code would not have the values the helpers here
    // compute with.
    ASSERT_TRUE(aesLoadSettings());
  }

  void script(const std::string& body) { install.writeFile(scriptPath, "transcript " + transcript + "\n" + body); }
  std::string transcriptText() const { return install.readFile(transcript); }
  // Moves on by one character after each hit, so overlapping matches count too.
  int transcriptCount(const std::string& what) const {
    const std::string text = transcriptText();
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // The name is the MAC that SetUp gives the terminal, with dots for colons.
  std::string passwordFile() const { return install.folder(9) + "00.1A.2B.3C.4D.5E.vxrcpassword"; }

  // Serves the UI thread's messages until the condition holds; false after the time-out.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      // The condition is tested before the clock, so one that comes true during the last round
      // still counts.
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
      // Keeps only the low byte of each character, so compare these lines with ASCII text.
      for (std::uint16_t k = 0; k < l->length; ++k) line += char(l->text[k]);
      out.push_back(line);
    }
    return out;
  }

  // Every session over, every viewer reaped, no descriptor left open.
  void expectAllGone() {
    EXPECT_EQ(vxrc_runningSessions(), 0u);
    EXPECT_TRUE(vxrc_waitForEndedViewers(8000));
    // Must follow the wait above: a viewer not yet reaped would still count as a child.
    EXPECT_TRUE(noChildren());
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }

  void setSettings(std::uint32_t save, std::uint32_t type) {
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_savePasswords", save));
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "VXRC_saveType", type));
  }
  // Encrypts the fixed text under the digest of the given master password, so decrypting it with
  // another password's digest does not give the text back.
  void writeCheckFile(const std::string& masterPassword) {
    install.writeFile(install.folder(9) + "vxrc_key.vxc",
                      cipher(digestOf(masterPassword), "Varnex remote control passwords check text", true));
  }
};

}  // namespace vxrctest
