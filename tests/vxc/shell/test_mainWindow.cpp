// The console's start-up and its boxes before the main window, the main window's geometry, and its private
// messages end to end.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/files.h"
#include "platform/win/mailslot.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "tests/support/varnexKeyValues.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/shell/consoleEnding.h"
#include "vxc/shell/mainWindow.h"
#include "vxc/terminals/logRouting.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vxtest::TempInstall;

using vxtest::setHklm;
using vxtest::setHklmDword;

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

// A hive that cannot be read stops the start with a box that names the file and its line: the box (on standard
// error before the window) is the only place to tell it, since the log's folder is named in the hive.
TEST_F(consoleStart, anUnreadableHiveIsNamedWithItsLine) {
  TempInstall install;
  const std::string path = reg::hivePath(reg::hklm);
  const std::string good = install.readFile(path);
  ASSERT_FALSE(good.empty());
  install.writeFile(path, good + "\"SupportEmail\"=dword:nope\r\n\"httpboot\"=dword:00000001\r\n");
  std::size_t line = 1;
  for (char c : good) line += c == '\n';
  fileio::resetForTests();
  vxwin::ScriptedMessageBoxes boxes;
  EXPECT_EQ(vxcMain(consoleStartOptions{}), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(vxutf::toUtf8(boxes.shown()[0].box.text), "Varnex установлена некорректно.\nФайл реестра " + path +
                                                          " не читается: строка " + std::to_string(line) +
                                                          ": \"SupportEmail\"=dword:nope");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Критическая ошибка");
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

// A window's place that cannot be written is no save the user asked for: one log line names the hive, and the
// place stored before stays.
TEST_F(geometryTest, aPlaceThatCannotBeWrittenIsLogged) {
  HWND w = windowAt(40, 30, 1400, 1000);
  ASSERT_NE(w, nullptr);
  vxapp::setMainWindow(w);
  const std::string hive = reg::hivePath(reg::hkcu);
  const struct {
    const char* name;
    std::function<void()> save;
    const char* text;
  } cases[] = {{"main window", [] { saveMainWindowPosition(); }, "The main window's place is not kept: "},
               {"dialog", [w] { win_savePosition(w, "RARodoveOptions"); },
                "The place of the window RARodoveOptions is not kept: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = install.exists(hive) ? install.readFile(hive) : "";
    ReportRecorder rec;
    vxfs::failNext(vxfs::Op::write, vxfs::consolePath(hive), ENOSPC);
    c.save();
    vxfs::clearFaults();
    const std::vector<RecordedReport> reports = rec.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text.rfind(std::string(c.text) + hive + " could not be written", 0), 0u) << reports[0].text;
    EXPECT_EQ(install.exists(hive) ? install.readFile(hive) : "", before);
  }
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

}  // namespace
