// The console's start-up and shutdown, the main window's geometry, its private messages end to end, the
// dialog plumbing and the notification callback's loading rules.
#include "vxc/shell/mainWindow.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/mailslot.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/loadEverything.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/shell/consoleEnding.h"

namespace {

using vxtest::TempInstall;

void setHklm(const char* name, std::uint32_t type, const void* data, std::uint32_t size) {
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &k), reg::ok);
  reg::setValue(k, std::string_view(name), type, data, size);
  reg::closeKey(k);
}
void setHklmDword(const char* name, std::uint32_t value) { setHklm(name, reg::dword, &value, 4); }

void setHkcuDword(const char* name, std::int32_t value) {
  ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", name, std::uint32_t(value)));
}

class consoleStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fileio::resetForTests();
    console() = consoleState();
  }
  void TearDown() override {
    unloadEverything();
    fileio::resetForTests();
    refuseMainWindowCreationForTests(false);
    vxapp::setMainWindow(nullptr);
  }
};

// Each start-up failure ends with its exit code after its box; nothing but the box is shown.
TEST_F(consoleStart, failuresEndWithTheirCodesAndBoxes) {
  struct scenario {
    const char* name;
    int code;
    const char16_t* text;
    const char16_t* caption = u"Критическая ошибка";
  };
  const scenario cases[] = {
      {"no folders", 1, u"Varnex установлена некорректно."},
      // The user does not ask the running console to close (a box without an answer takes No).
      {"second console", 0,
       u"Конфигуратор уже запущен на этом сервере. \nЕсли вы продолжите, другой пользователь должен будет закрыть "
       u"приложение. \nПродолжить?",
       u"Varnex"},
      {"logging class taken", 2, u"LoggingRegisterClass failed."},
      {"main class taken", 2, u"MyRegisterClass failed."},
      {"window refused", 3, u"InitInstance failed."},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.name);
    TempInstall::Options how;
    how.registry = std::string(c.name) != "no folders";
    TempInstall install(how);
    if (how.registry) setHklmDword("ConsolePort", 0);  // any free loopback port
    fileio::resetForTests();
    mailslot::Handle other = mailslot::invalid;
    if (std::string(c.name) == "second console") {
      ASSERT_TRUE(createMailslot(&other, "\\\\.\\mailslot\\VXCInstance"));
    }
    vxwin::WindowClass taken;
    taken.proc = vxwin::defWindowProc;
    if (std::string(c.name) == "logging class taken") taken.name = u"loggingCtrl";
    if (std::string(c.name) == "main class taken") taken.name = u"RARodoveMain";
    if (!taken.name.empty()) {
      ASSERT_NE(vxwin::registerClass(taken), 0);
    }
    refuseMainWindowCreationForTests(std::string(c.name) == "window refused");

    vxwin::ScriptedMessageBoxes boxes;
    EXPECT_EQ(vxcMain(consoleStartOptions{}), c.code);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, c.text);
    EXPECT_EQ(boxes.shown()[0].box.caption, c.caption);
    EXPECT_EQ(boxes.shown()[0].box.owner, nullptr);
    EXPECT_EQ(vxapp::mainWindow(), nullptr);

    // What this start registered goes with it, so that the next start in this process can register again.
    vxwin::unregisterClass(u"loggingCtrl");
    vxwin::unregisterClass(u"RARodoveMain");
    if (other != mailslot::invalid) mailslot::close(other);
    // A console that ended gave its single-instance slot back.
    mailslot::Handle again = mailslot::invalid;
    if (how.registry && std::string(c.name) != "second console") {
      EXPECT_TRUE(createMailslot(&again, "\\\\.\\mailslot\\VXCInstance"));
      mailslot::close(again);
    }
    unloadEverything();
  }
}

// Boxes before the main window exists go to the terminal: without one, the text goes to standard error and
// the box takes its default answer at once.
TEST(terminalMessageBoxesTest, withoutATerminalTheDefaultAnswerIsTaken) {
  terminalMessageBoxes boxes;
  vxwin::MessageBoxInfo info;
  info.text = u"LoggingRegisterClass failed.";
  info.caption = u"Критическая ошибка";
  info.flags = vxwin::MB_YESNO | vxwin::MB_DEFBUTTON2;
  testing::internal::CaptureStderr();
  const auto answer = boxes.respond(info);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.has_value());  // standard input of a test is no terminal
  EXPECT_EQ(*answer, vxwin::IDNO);
  EXPECT_NE(err.find("Критическая ошибка: LoggingRegisterClass failed."), std::string::npos);
}

// ---------------------------------------------------------------- geometry

class geometryTest : public ::testing::Test {
 protected:
  TempInstall install;
  void SetUp() override { vxwin::setMonitorRect({0, 0, 1920, 1080}); }
  void TearDown() override { vxwin::unregisterClass(u"GeometryTestWindow"); }
  // A plain top-level window at a place.
  static HWND windowAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return vxtest::ownClassWindow(u"GeometryTestWindow", {x, y, width, height});
  }
};

TEST_F(geometryTest, storedValuesTheMinimumSizeAndTheMonitorRule) {
  struct row {
    const char* name;
    bool stored;
    std::int32_t x, y, w, h;
    std::int32_t ex, ey, ew, eh;
  };
  const row rows[] = {
      // Nothing stored: the default position lies far off the monitor, so the window opens at its corner.
      {"first start", false, 0, 0, 0, 0, 0, 0, 1200, 950},
      {"small window", true, 100, 50, 800, 600, 100, 50, 1200, 950},
      {"centre off the monitor", true, 5000, 4000, 1300, 1000, 0, 0, 1300, 1000},
      {"negative corner on the monitor", true, -100, -20, 1300, 1000, -100, -20, 1300, 1000},
      // Extreme stored values must not overflow the centre's computation.
      {"extremes", true, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, INT32_MAX, INT32_MAX},
      {"negative extremes", true, INT32_MIN, INT32_MIN, 1200, 950, 0, 0, 1200, 950},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reg::deleteKey(reg::hkcu, u"Software\\Varnex\\RARodove");
    if (r.stored) {
      setHkcuDword("posX", r.x);
      setHkcuDword("posY", r.y);
      setHkcuDword("width", r.w);
      setHkcuDword("height", r.h);
    }
    const mainGeometry g = readMainGeometry();
    EXPECT_EQ(g.x, r.ex);
    EXPECT_EQ(g.y, r.ey);
    EXPECT_EQ(g.width, r.ew);
    EXPECT_EQ(g.height, r.eh);
  }
}

TEST_F(geometryTest, saveAndReadBackAndAKeyThatWillNotClose) {
  HWND w = windowAt(40, 30, 1400, 1000);
  ASSERT_NE(w, nullptr);
  vxapp::setMainWindow(w);
  console().terminalsWidth = 420;
  saveMainWindowPosition();
  console().terminalsWidth = 0;

  const mainGeometry g = readMainGeometry();
  EXPECT_EQ(g.x, 40);
  EXPECT_EQ(g.y, 30);
  EXPECT_EQ(g.width, 1400);
  EXPECT_EQ(g.height, 1000);
  EXPECT_EQ(console().terminalsWidth, 420);

  // The key is read but cannot be closed: the start goes on with what was read, and says so once.
  ReportRecorder rec;
  reg::failNextClose();
  const mainGeometry again = readMainGeometry();
  EXPECT_EQ(again.width, 1400);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"win32:480"});

  vxapp::setMainWindow(nullptr);
  vxwin::destroyWindow(w);
}

TEST_F(geometryTest, dialogPlacesKeepTheirNamesWithinTheLimit) {
  HWND w = windowAt(10, 20, 300, 200);
  const std::string longName(70, 'D');
  win_savePosition(w, "RARodoveOptions");
  win_savePosition(w, longName.c_str());
  std::int32_t x = 0, y = 0, width = 1, height = 1;
  win_restorePosition("RARodoveOptions", &x, &y, &width, &height);
  EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{10, 20, 300, 200}));
  // A name of 63 or more characters leaves no room for the suffix: all four share one value name.
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::openKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), reg::query, &k), reg::ok);
  std::int32_t v = 0;
  std::uint32_t size = 4;
  EXPECT_EQ(reg::queryValue(k, std::string_view(longName.substr(0, 63)), nullptr, &v, &size), reg::ok);
  EXPECT_EQ(v, 200);  // the last one written, the height
  reg::closeKey(k);
  // No stored place and a default off the monitor: moved to the corner, size kept.
  std::int32_t dx = 9000, dy = 9000, dw = 500, dh = 400;
  win_restorePosition("NeverSaved", &dx, &dy, &dw, &dh);
  EXPECT_EQ((std::vector<int>{dx, dy, dw, dh}), (std::vector<int>{0, 0, 500, 400}));
  vxwin::destroyWindow(w);
}

// A quit that ends a dialog's loop is posted again, so that the main loop ends too and a console whose log
// pipe server died does not run on behind an open dialog.
TEST(dialogPlumbing, aQuitEndingADialogAlsoEndsTheMainLoop) {
  ASSERT_TRUE(win_registerClass(vxwin::defWindowProc, u"PlumbingTestDialog"));
  ASSERT_TRUE(win_registerClass(vxwin::defWindowProc, u"PlumbingTestDialog"));  // again: still fine
  vxwin::CreateParams p;
  p.className = u"PlumbingTestDialog";
  HWND dialog = vxwin::createWindow(p);
  ASSERT_NE(dialog, nullptr);
  vxwin::postQuitMessage(0);
  win_modalLoop(&dialog);
  int code = -1;
  EXPECT_TRUE(vxwin::quitPending(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vxwin::runMessageLoop(), 0);
  win_closeDialog(dialog);
  EXPECT_FALSE(vxwin::isWindow(dialog));
  vxwin::unregisterClass(u"PlumbingTestDialog");
}

// A dialog opened from a dialog holds the input against both windows behind it, and its close gives it back
// only to the dialog that opened it: the main window stays disabled until that one closes too.
namespace nested {
HWND outer = nullptr, inner = nullptr;
std::vector<std::string> seen;
void note(const char* when) {
  seen.push_back(std::string(when) + ": main " + (vxwin::acceptsInput(vxapp::mainWindow()) ? "on" : "off") +
                 ", outer " + (vxwin::acceptsInput(outer) ? "on" : "off"));
}
vxwin::LRESULT proc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_APP + 1 && hwnd == outer) {
    inner = vxtest::ownClassWindow(u"NestedTestDialog", {}, proc, vxwin::WS_POPUP);
    vxwin::postMessage(inner, vxwin::WM_APP + 2, 0, 0);
    win_modalLoop(&inner);
    note("inner gone");
    win_closeDialog(outer);
    return 0;
  }
  if (msg == vxwin::WM_APP + 2 && hwnd == inner) {
    note("inner open");
    win_closeDialog(inner);
    return 0;
  }
  return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace nested

TEST(dialogPlumbing, aDialogOpenedFromADialogHoldsTheInputAgainstBoth) {
  HWND main = vxtest::ownClassWindow(u"NestedTestMain", {0, 0, 800, 600});
  ASSERT_NE(main, nullptr);
  vxwin::showWindow(main, vxwin::SW_SHOW);
  vxapp::setMainWindow(main);
  nested::seen.clear();
  nested::outer = vxtest::ownClassWindow(u"NestedTestDialog", {}, nested::proc, vxwin::WS_POPUP);
  HWND outer = nested::outer;
  vxwin::postMessage(outer, vxwin::WM_APP + 1, 0, 0);
  win_modalLoop(&nested::outer);
  EXPECT_EQ(nested::seen,
            (std::vector<std::string>{"inner open: main off, outer off", "inner gone: main off, outer on"}));
  EXPECT_FALSE(vxwin::isWindow(outer));
  EXPECT_TRUE(vxwin::acceptsInput(main));
  vxapp::setMainWindow(nullptr);
  vxwin::destroyWindow(main);
  vxwin::unregisterClass(u"NestedTestDialog");
  vxwin::unregisterClass(u"NestedTestMain");
}

TEST(dialogPlumbing, theInternalErrorBoxNamesThePlaceAndTheSupportAddress) {
  TempInstall install;
  const std::u16string address = u"help@example.invalid";
  setHklm("SupportEmail", reg::sz, address.c_str(), std::uint32_t((address.size() + 1) * 2));
  win_loadSupportAddress();
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDRETRY);
  vxwin::ExitRecorder exits;
  win_internalErrorBox("optionsDialog", 120, "optionsDialog_open");
  ASSERT_EQ(boxes.shown().size(), 1u);
  const std::u16string text = boxes.shown()[0].box.text;
  EXPECT_EQ(boxes.shown()[0].box.caption, u"INTERNAL ERROR");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_RETRYCANCEL | vxwin::MB_ICONERROR);
  EXPECT_NE(text.find(u"File: optionsDialog\nLine: 120\nFunction: optionsDialog_open\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"tech support: help@example.invalid.\n"), std::u16string::npos);
  EXPECT_TRUE(exits.codes().empty());
  boxes.answer(vxwin::IDCANCEL);
  win_internalErrorBox("optionsDialog", 121, "optionsDialog_open");
  EXPECT_EQ(exits.codes(), std::vector<int>{0});
  // A malformed setting is reported and the default address kept.
  const std::u16string bad = u"no address here";
  setHklm("SupportEmail", reg::sz, bad.c_str(), std::uint32_t((bad.size() + 1) * 2));
  ReportRecorder rec;
  win_loadSupportAddress();
  EXPECT_EQ(win_supportAddress(), "help@example.invalid");
  EXPECT_EQ(rec.places(), std::vector<std::string>{"win32:320"});
}

// ---------------------------------------------------------------- loading data

class loadDataTest : public ::testing::Test {
 protected:
  TempInstall install;
  vxview::BrowserMirror mirror;
  HWND window = nullptr;
  void SetUp() override {
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
    vxview::MirrorServerConfig config;
    config.port = 0;
    ASSERT_TRUE(mirror.start(config));
    window = vxtest::ownClassWindow(u"LoadDataTestWindow");
    vxapp::setMainWindow(window);
    install.writeFile(install.folder(3) + "common-body.css", "body { color: black }");
    install.writeFile(install.folder(5) + "fonts/SourceCodePro-Regular.ttf", "font bytes");
  }
  void TearDown() override {
    vxapp::setMainWindow(nullptr);
    vxwin::destroyWindow(window);
    vxwin::unregisterClass(u"LoadDataTestWindow");
    mirror.stop();
    fileio::resetForTests();
  }
  int load(const char16_t* uri) {
    NMHL_LOAD_DATA rec{};
    rec.hdr.hwndFrom = window;
    rec.hdr.code = HLN_LOAD_DATA;
    rec.uri = uri;
    return mainOnLoadData(&rec);
  }
};

TEST_F(loadDataTest, eachKindOfAddressGoesWhereItBelongs) {
  struct row {
    const char16_t* uri;
    int result;
    const char* opened;  // what the page is told to open in a new tab, or ""
    bool box;            // the "File not found" box
  };
  const row rows[] = {
      {u"common-body.css", LOAD_OK, "", false},
      {u"SourceCodePro-Regular.ttf", LOAD_OK, "", false},
      {u"missing.png", LOAD_OK, "", true},
      {u"missing.ttf", LOAD_OK, "", true},
      {u"http://example.invalid/a", LOAD_DISCARD, "http://example.invalid/a", false},
      {u"https://example.invalid/b", LOAD_DISCARD, "https://example.invalid/b", false},
      {u"vxrc:192.0.2.7", LOAD_OK, "", false},
      {u"res:main.html", LOAD_OK, "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(vxutf::toUtf8(r.uri));
    vxwin::ScriptedMessageBoxes boxes;
    mirror.flush();
    EXPECT_EQ(load(r.uri), r.result);
    const std::string batch = mirror.flush();
    if (*r.opened) EXPECT_NE(batch.find(r.opened), std::string::npos) << batch;
    else EXPECT_EQ(batch.find("open"), std::string::npos) << batch;
    ASSERT_EQ(boxes.shown().size(), r.box ? 1u : 0u);
    if (r.box) {
      EXPECT_EQ(boxes.shown()[0].box.caption, u"File not found");
      EXPECT_EQ(boxes.shown()[0].box.text, r.uri);
    }
  }
}

TEST_F(loadDataTest, resourceAddresses) {
  EXPECT_EQ(loadResourceData(window, nullptr), LOAD_DISCARD);
  EXPECT_EQ(loadResourceData(window, u""), LOAD_DISCARD);
  EXPECT_EQ(loadResourceData(window, u"skin.css"), LOAD_OK);
  const std::u16string tooLong = u"res:" + std::u16string(300, u'a');
  ReportRecorder rec;
  EXPECT_EQ(loadResourceData(window, tooLong.c_str()), LOAD_DISCARD);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"win32:420"});
}

// ---------------------------------------------------------------- the private messages end to end

TEST(privateMessages, aRecordPostedToTheLoggingWindowReachesItsLog) {
  TempInstall install;
  fileio::resetForTests();
  ASSERT_TRUE(fileio::init());
  ASSERT_TRUE(LoggingRegisterClass() != 0 || vxwin::isClassRegistered(u"loggingCtrl"));
  // The page of a window that shows a log: its logview element makes the logging window.
  HWND page = vxtest::ownClassWindow(u"LogPageTestWindow", {},
                                     [](HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) -> vxwin::LRESULT {
                                       bool handled = false;
                                       intptr_t r = HTMLayoutProcND(h, m, w, l, &handled);
                                       return handled ? r : vxwin::defWindowProc(h, m, w, l);
                                     });
  HTMLayoutSetCallback(page, mainNotifyCallback, nullptr);
  const std::string html = "<html><body><widget type=\"logview\" id=\"service_log\"></widget></body></html>";
  HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  ASSERT_NE(vxapp::loggingWindow(), nullptr);

  tftpLog.clear();
  const char text[] = "[192.0.2.9] RRQ varnex.pxe";
  serversLog::postText(2, reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);
  ASSERT_TRUE(linkstest::pumpUntil([] { return tftpLog.count == 1; }, 60000));

  vxwin::destroyWindow(page);
  vxwin::destroyWindow(vxapp::loggingWindow());
  vxapp::setLoggingWindow(nullptr);
  vxwin::unregisterClass(u"LogPageTestWindow");
  // The class goes too: a console started later in this process registers it again, and fails to start
  // ("LoggingRegisterClass failed.") while it is still there.
  vxwin::unregisterClass(u"loggingCtrl");
  tftpLog.clear();
  fileio::resetForTests();
}

// The whole road in private networks: the console starts (its listener asks the network), the simulated
// terminal in the other namespace answers with a signed hello, and the terminal becomes a row of the list.
TEST(privateMessages, aHelloFromTheNetworkBecomesARow) {
  const std::string tool = linkstest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    TempInstall install;
    fileio::resetForTests();
    if (!fileio::init()) return 9;
    linkstest::trustTestKey();
    terminalID::setLeaseQueryTimeout(50);
    setHklmDword("ConsolePort", 0);
    int out = -1;
    pid_t peer = linkstest::startPeerNamespace(
        {tool, "answer", "--mac", "02:56:58:0A:0B:0C", "--self", "192.0.2.2", "--host", "far-away"}, "192.0.2.2", &out);
    if (peer < 0) return 10;
    if (linkstest::readLine(out) != "ready") return 11;
    consoleStartOptions options;
    static int seenRows = 0;
    // The console runs on this thread; a task posted to its main window looks at the list and closes it.
    std::thread watcher([] {
      for (int i = 0; i < 500 && !vxapp::mainWindow(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (int i = 0; i < 500; ++i) {
        HWND main = vxapp::mainWindow();
        if (!main) return;
        vxwin::postTask(main, [main] {
          htmlayout::dom::element row = htmlayout::dom::element::root_element(main).find_first(
              "widget#terminals_widget option[tlgID=\"02:56:58:0A:0B:0C\"]");
          if (row && row.text().find(u"far-away") != std::u16string::npos && !seenRows) {
            seenRows = 1;
            vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
          }
        });
        if (seenRows) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (HWND main = vxapp::mainWindow()) vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
    });
    vxwin::ScriptedMessageBoxes boxes;  // the installation has no skin: its images are not found
    const int code = vxcMain(options);
    watcher.join();
    kill(peer, SIGTERM);
    if (code != 0) return 12;
    return seenRows ? 0 : 13;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------- how the console ends

vxwin::ScriptedMessageBoxes* endingBoxes = nullptr;

// Every way a running console ends writes its cause to the log before it goes. The console runs on this
// thread (in a private network: its listener asks the network); a watcher thread ends it each way.
TEST(consoleEnding, eachWayARunningConsoleEndsWritesItsCause) {
  using vxapp::mainWindow;
  struct ending {
    const char* name;
    void (*act)(HWND main);           // on the watcher thread
    std::vector<const char*> causes;  // the texts of the END lines, in order
    int exits;                        // exitProcess calls (recorded: the run goes on to a close)
  };
  static const ending endings[] = {
      {"the main window is closed",
       [](HWND main) { vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0); },
       {"The main window is closed.", "The console ends: its main window is destroyed.",
        "The message loop took WM_QUIT (0).", "The console ends with exit code 0."},
       0},
      {"a quit from elsewhere",
       [](HWND main) { vxwin::postTask(main, [] { vxwin::postQuitMessage(0); }); },
       {"The message loop took WM_QUIT (0).", "The console ends with exit code 0."},
       0},
      {"the log pipe server died",
       [](HWND main) { vxwin::sendMessage(main, vxapp::msgListenerDied, 0, 0); },
       {"The console ends: the log pipe server died (\"Умер поток Listener.\").", "The message loop took WM_QUIT (0).",
        "The console ends with exit code 0."},
       0},
      {"another console asks it to go",
       [](HWND main) {
         vxwin::sendMessage(main, vxapp::msgEnd, 0, 0);
         vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
       },
       {"The console ends at once: another console asked it to close.", "The main window is closed."},
       1},
      {"Cancel in the INTERNAL ERROR box",
       [](HWND main) {
         vxwin::postTask(main, [] {
           if (endingBoxes) endingBoxes->answer(vxwin::IDCANCEL);
           win_internalErrorBox("someDialog", 42, "someDialog_open");
         });
         vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
       },
       {"The console ends: INTERNAL ERROR (someDialog, line 42, someDialog_open) was answered with Cancel.",
        "The main window is closed."},
       1},
  };
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    int step = 100;
    for (const ending& e : endings) {
      step += 100;
      // Classes an earlier test of this program left registered would refuse this start.
      vxwin::unregisterClass(u"loggingCtrl");
      vxwin::unregisterClass(u"RARodoveMain");
      TempInstall install;
      fileio::resetForTests();
      if (!fileio::init()) return step + 1;
      setHklmDword("ConsolePort", 0);
      vxwin::ScriptedMessageBoxes boxes;
      endingBoxes = &boxes;
      vxwin::ExitRecorder exits;
      ReportRecorder rec;
      std::thread watcher([&e] {
        for (int i = 0; i < 3000 && !mainWindow(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (HWND main = mainWindow()) e.act(main);
      });
      const int code = vxcMain(consoleStartOptions{});
      watcher.join();
      endingBoxes = nullptr;
      const std::vector<RecordedReport> reports = rec.reports();
      // A quit leaves the main window to the process's end; the next run here needs it gone.
      if (HWND left = mainWindow()) {
        vxwin::destroyWindow(left);
        vxwin::runMessageLoop();
      }
      unloadEverything();
      vxwin::unregisterClass(u"loggingCtrl");
      vxwin::unregisterClass(u"RARodoveMain");
      if (code != 0) return step + 2;
      if (int(exits.codes().size()) != e.exits) return step + 3;
      std::vector<std::string> causes;
      for (const RecordedReport& r : reports)
        if (r.tag == "END") causes.push_back(r.text);
      // Each cause in its order; a run that went on to a close adds that road's lines after it.
      if (causes.size() < e.causes.size()) {
        std::fprintf(stderr, "%s: %zu lines\n", e.name, causes.size());
        return step + 4;
      }
      for (std::size_t i = 0; i < e.causes.size(); ++i)
        if (causes[i] != e.causes[i]) {
          std::fprintf(stderr, "%s: \"%s\" where \"%s\"\n", e.name, causes[i].c_str(), e.causes[i]);
          return step + 5 + int(i);
        }
    }
    return 0;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  EXPECT_EQ(rc, 0);
}

// In a child process: the console's signal watch with the log in the folder, then the signal from outside.
[[noreturn]] void signalledAfterWatching(const std::string& folder, int sig) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::signal(SIGHUP, SIG_DFL);
  vxcLogSetFolder(folder.c_str());
  watchEndingSignals();
  ::kill(::getpid(), sig);
  for (;;) ::pause();
}

// A signal that ends the console writes its name to the log first and still ends it as that signal does.
TEST(consoleEnding, aSignalThatEndsTheConsoleIsWrittenToTheLog) {
  struct row {
    int sig;
    const char* line;
  };
  const row rows[] = {
      {SIGTERM, "The console ends: SIGTERM (15) received."},
      {SIGHUP, "The console ends: SIGHUP (1) received."},
      {SIGSEGV, "The console ends: fatal SIGSEGV (11)."},
      {SIGABRT, "The console ends: fatal SIGABRT (6)."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    char made[] = "/tmp/vxc-ending-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string folder = std::string(made) + "/";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) signalledAfterWatching(folder, r.sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), r.sig);
    std::string log;
    if (FILE* f = std::fopen((folder + "vxc.log").c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) log.append(buffer, n);
      std::fclose(f);
    }
    EXPECT_NE(log.find(r.line), std::string::npos) << log;
    // The fatal line is written without the log's lock; it keeps the log's stamp all the same.
    EXPECT_EQ(log.rfind("[", 0), 0u) << log;
    EXPECT_EQ(log.find("] ", 0), 20u) << log;
    ::unlink((folder + "vxc.log").c_str());
    ::rmdir(made);
  }
}

}  // namespace
