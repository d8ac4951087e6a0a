// Remote control against the simulated viewer: the password asked, sent, stored and refused, the viewer's
// messages, the ends of a session with the descriptors and children counted, and the stored password files
// against bytes computed here with EVP.
#include "tests/vxc/remote/vxrcFixture.h"
#include "vxc/remote/vxrc_win.h"

#include <gtest/gtest.h>

namespace {

using namespace vxrctest;
using namespace std::chrono_literals;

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

}  // namespace
