// The single-instance guard: the running console's listener, the waiting console's question and wait, and
// two real console processes on one runtime folder.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "platform/win/mailslot.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "vxc/model/loadEverything.h"
#include "vxc/shell/instanceMailslot.h"
#include "vxc/shell/mainWindow.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kInstanceSlot = "\\\\.\\mailslot\\VXCInstance";
constexpr char16_t kQuestion[] = u"Получен запрос закрыть конфигуратор.\n Нажмите OK, чтобы закрыть конфигуратор, или "
                                 u"Отмена, чтобы продолжить работу.\n Иначе через 30 секунд приложение будет закрыто.";
constexpr char16_t kAsk[] = u"Конфигуратор уже запущен на этом сервере. \nЕсли вы продолжите, другой пользователь "
                            u"должен будет закрыть приложение. \nПродолжить?";
constexpr char16_t kRefusal[] = u"Другой пользователь отказался закрыть конфигуратор. Невозможно запустить приложение.";

std::string readSlot(mailslot::Handle slot, int ms) {
  mailslot::setReadTimeout(slot, std::uint32_t(ms));
  char buffer[129] = {};
  std::uint32_t got = 0;
  if (!mailslot::read(slot, buffer, 128, &got)) return "<none>";
  return std::string(buffer, got);
}

// Waits on a thread without a message queue until done() or the safety net of ms runs out.
bool eventually(const std::function<bool()>& done, int ms = 60000) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); !done();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool writeTo(const std::string& name, std::string_view bytes) {
  return writeMailslot(name.c_str(), bytes.data(), std::uint32_t(bytes.size()));
}

// ---------------------------------------------------------------- the running console's listener

class instanceListener : public vxtest::TempInstallTest {
 protected:
  HWND main = nullptr;
  static inline std::atomic<int> endMessages{0};
  void SetUp() override {
    endMessages = 0;
    main = vxtest::ownClassWindow(u"InstanceTestMain", {},
                                  [](HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) -> vxwin::LRESULT {
                                    if (m == vxapp::msgEnd) {
                                      ++endMessages;
                                      return 1;
                                    }
                                    return vxwin::defWindowProc(h, m, w, l);
                                  });
    vxapp::setMainWindow(main);
    instance_setTimesForTests(30000, 31000);
    ASSERT_TRUE(instance_createMailslot());
    ASSERT_TRUE(instance_startListener());
  }
  void TearDown() override {
    instance_stopListener();
    instance_closeMailslot();
    vxapp::setMainWindow(nullptr);
    vxwin::destroyWindow(main);
    vxwin::unregisterClass(u"InstanceTestMain");
    instance_setTimesForTests(30000, 31000);
  }
};

TEST(instanceRequest, onlyAnIdOfTheWaitingConsoleIsARequest) {
  struct row {
    std::string_view message;
    bool request;
  };
  const row rows[] = {
      {"0", true},     {"7", true},      {"2047", true}, {"0042", true},
      {"2048", false}, {"12345", false}, {"", false},    {"../x", false},
      {"1/..", false}, {"12a", false},   {" 12", false}, {std::string_view("1\0", 2), false},
      {"kill", false}, {"-1", false},
  };
  for (const row& r : rows) EXPECT_EQ(instance_isRequest(r.message), r.request) << r.message;
}

// Malformed messages are logged and ask nothing; Cancel answers "kill" into the waiting console's slot and
// the listener goes on; OK closes the single-instance slot and ends the console through its main window.
TEST_F(instanceListener, malformedMessagesThenCancelThenOk) {
  ReportRecorder rec;
  vxwin::ScriptedMessageBoxes boxes;
  const char* malformed[] = {"../../pipe/varnex_configurator", "VXCInstance", "12a", "99999"};
  for (const char* m : malformed) ASSERT_TRUE(writeTo(kInstanceSlot, m));

  mailslot::Handle reply = mailslot::invalid;
  ASSERT_TRUE(createMailslot(&reply, "\\\\.\\mailslot\\VXC_17"));
  boxes.answer(vxwin::IDCANCEL);
  ASSERT_TRUE(writeTo(kInstanceSlot, "17"));
  EXPECT_EQ(readSlot(reply, 5000), "kill");
  mailslot::close(reply);

  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, kQuestion);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Varnex");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_OKCANCEL);
  EXPECT_EQ(boxes.shown()[0].box.owner, nullptr);
  int ignored = 0;
  for (const RecordedReport& r : rec.reports()) ignored += r.source == "instanceMailslot" && r.line == 150;
  EXPECT_EQ(ignored, 4);
  EXPECT_NE(instance_mailslot(), mailslot::invalid);

  boxes.answer(vxwin::IDOK);
  ASSERT_TRUE(writeTo(kInstanceSlot, "18"));
  ASSERT_TRUE(linkstest::pumpUntil([] { return endMessages.load() == 1; }, 60000));
  EXPECT_EQ(instance_mailslot(), mailslot::invalid);
  // The slot is free for the waiting console.
  mailslot::Handle taken = mailslot::invalid;
  EXPECT_TRUE(createMailslot(&taken, kInstanceSlot));
  mailslot::close(taken);
}

// Nobody answers: after the answer time the console ends as if OK was chosen.
TEST_F(instanceListener, noAnswerEndsTheConsole) {
  instance_setTimesForTests(300, 31000);
  vxwin::ScriptedMessageBoxes boxes;
  boxes.leaveOpen();
  ASSERT_TRUE(writeTo(kInstanceSlot, "5"));
  ASSERT_TRUE(linkstest::pumpUntil([] { return endMessages.load() == 1; }, 60000));
  EXPECT_EQ(instance_mailslot(), mailslot::invalid);
  // The question left open goes with the program; here it is answered so that its thread ends, and the test
  // waits until that thread has told the double, which goes with the test.
  for (const vxwin::MessageBoxInfo& b : vxwin::openMessageBoxes()) vxwin::answerMessageBox(b.id, vxwin::IDCANCEL);
  EXPECT_TRUE(linkstest::pumpUntil(
      [&] {
        const auto shown = boxes.shown();
        return !shown.empty() && shown[0].answer == vxwin::IDCANCEL;
      },
      60000));
}

// A request that comes before the main window waits for it: the question never comes first.
TEST_F(instanceListener, theQuestionWaitsForTheMainWindow) {
  vxapp::setMainWindow(nullptr);
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDCANCEL);
  mailslot::Handle reply = mailslot::invalid;
  ASSERT_TRUE(createMailslot(&reply, "\\\\.\\mailslot\\VXC_3"));
  ASSERT_TRUE(writeTo(kInstanceSlot, "3"));
  EXPECT_EQ(readSlot(reply, 400), "<none>");
  EXPECT_TRUE(boxes.shown().empty());
  vxapp::setMainWindow(main);
  EXPECT_EQ(readSlot(reply, 5000), "kill");
  mailslot::close(reply);
}

// The questions of the guard come before any window, on the console's own terminal; once the main window is
// there (its creation already asks about the terminal the console runs in) a box is left to the browser page.
TEST(startBoxes, theTerminalAnswersOnlyWhileThereIsNoMainWindow) {
  terminalMessageBoxes boxes;
  vxwin::MessageBoxInfo info;
  info.text = kAsk;
  info.caption = u"Varnex";
  info.flags = vxwin::MB_YESNO;
  testing::internal::CaptureStderr();
  EXPECT_EQ(boxes.respond(info), std::optional<int>(vxwin::IDYES));
  testing::internal::GetCapturedStderr();
  HWND main = vxtest::ownClassWindow(u"StartBoxesMain");
  vxapp::setMainWindow(main);
  EXPECT_EQ(boxes.respond(info), std::nullopt);
  vxapp::setMainWindow(nullptr);
  vxwin::destroyWindow(main);
  vxwin::unregisterClass(u"StartBoxesMain");
}

// ---------------------------------------------------------------- the waiting console

class waitingConsole : public vxtest::TempInstallTest {
 protected:
  mailslot::Handle running = mailslot::invalid;  // this test plays the running console
  void SetUp() override {
    ASSERT_TRUE(createMailslot(&running, kInstanceSlot));
    instance_setTimesForTests(30000, 31000);
  }
  void TearDown() override {
    if (running != mailslot::invalid) mailslot::close(running);
    instance_closeMailslot();
    instance_setTimesForTests(30000, 31000);
    int code = 0;
    vxwin::Msg m;
    if (vxwin::quitPending(&code))
      while (vxwin::getMessage(&m)) {
      }
  }
  // Reads the waiting console's request from the running side's slot; "" when none came.
  std::string request() {
    std::string id = readSlot(running, 5000);
    return id == "<none>" ? "" : id;
  }
};

TEST_F(waitingConsole, theUserDeclinesToAsk) {
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDNO);
  EXPECT_FALSE(instance_askRunningInstance());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, kAsk);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Varnex");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_YESNO);
  EXPECT_EQ(readSlot(running, 100), "<none>");
}

// The running side answers in three ways: it goes away (take-over), it refuses, or the user presses Esc in
// the wait window. Only the take-over leaves this console the owner; the refusal is said once.
TEST_F(waitingConsole, takeOverRefusalAndEsc) {
  enum class side { leaves, refuses, esc };
  struct row {
    const char* name;
    side what;
    bool owner;
    std::vector<std::u16string> boxes;
  };
  const row rows[] = {
      {"the running console ends", side::leaves, true, {kAsk}},
      {"the running console refuses", side::refuses, false, {kAsk, kRefusal}},
      {"Esc in the wait window", side::esc, false, {kAsk}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (running == mailslot::invalid) {
      ASSERT_TRUE(createMailslot(&running, kInstanceSlot));
    }
    vxwin::ScriptedMessageBoxes boxes;
    boxes.answer(vxwin::IDYES);
    std::thread peer([&] {
      const std::string id = request();
      if (!instance_isRequest(id)) return;
      switch (r.what) {
        case side::leaves:
          mailslot::close(running);
          running = mailslot::invalid;
          break;
        case side::refuses: writeTo("\\\\.\\mailslot\\VXC_" + id, "kill"); break;
        case side::esc:
          for (HWND w : vxwin::findWindows(vxwin::kDialogClassName))
            vxwin::postMessage(w, vxwin::WM_COMMAND, vxwin::IDCANCEL, 0);
          break;
      }
    });
    const bool owner = instance_askRunningInstance();
    peer.join();
    EXPECT_EQ(owner, r.owner);
    EXPECT_EQ(instance_mailslot() != mailslot::invalid, r.owner);
    std::vector<std::u16string> texts;
    for (const auto& b : boxes.shown()) texts.push_back(b.box.text);
    EXPECT_EQ(texts, r.boxes);
    instance_closeMailslot();
    int code = 0;
    vxwin::Msg m;
    if (vxwin::quitPending(&code))
      while (vxwin::getMessage(&m)) {
      }
  }
}

// Nobody answers within the wait: the refusal message, and this console does not start.
TEST_F(waitingConsole, theWaitRunsOut) {
  instance_setTimesForTests(30000, 600);
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDYES);
  EXPECT_FALSE(instance_askRunningInstance());
  EXPECT_TRUE(instance_isRequest(request()));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].box.text, kRefusal);
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Varnex");
}

// The running console nobody answers ends at its answer time, 30 s after the request; the tries to take over
// come a second after the one before, so they drift, and the limit of 31 s may come before the next one. The
// console that has ended is taken over all the same: no refusal is reported that never happened.
TEST_F(waitingConsole, theRunningConsoleThatEndedIsTakenOverWhenTheLimitComesBeforeTheNextTry) {
  vxwin::ManualClock clock;
  ReportRecorder rec;
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDYES);
  bool peerSawItThrough = false;
  std::thread peer([&] {
    std::vector<HWND> wait;
    auto failedTries = [&] {
      int n = 0;
      for (const std::string& place : rec.places()) n += place == "fileio:274";
      return n;
    };
    const bool asked = instance_isRequest(request());
    if (!eventually([&] { return !(wait = vxwin::findWindows(vxwin::kDialogClassName)).empty(); })) return;
    if (!asked) {
      vxwin::postMessage(wait[0], vxwin::WM_COMMAND, vxwin::IDCANCEL, 0);
      return;
    }
    // A message the wait window serves comes after its timers were set.
    vxwin::sendMessage(wait[0], vxwin::WM_NULL, 0, 0);
    // The last try before the end: 30.5 s after the request; the next is due at 31.5 s.
    clock.advance(30500);
    if (!eventually([&] { return failedTries() == 1; })) {
      vxwin::postMessage(wait[0], vxwin::WM_COMMAND, vxwin::IDCANCEL, 0);
      return;
    }
    mailslot::close(running);  // the running console ends
    running = mailslot::invalid;
    clock.advance(500);  // the limit
    peerSawItThrough = true;
  });
  const bool owner = instance_askRunningInstance();
  peer.join();
  ASSERT_TRUE(peerSawItThrough);
  EXPECT_TRUE(owner);
  EXPECT_NE(instance_mailslot(), mailslot::invalid);
  std::vector<std::u16string> texts;
  for (const auto& b : boxes.shown()) texts.push_back(b.box.text);
  EXPECT_EQ(texts, std::vector<std::u16string>{kAsk});
}

// Another waiting console already holds the reply slot of the same id: this one cannot wait.
TEST_F(waitingConsole, aReplySlotThatIsTakenEndsTheWait) {
  std::vector<mailslot::Handle> taken;
  for (int id = 0; id <= 2047; ++id) {
    mailslot::Handle h = mailslot::invalid;
    if (createMailslot(&h, ("\\\\.\\mailslot\\VXC_" + std::to_string(id)).c_str())) taken.push_back(h);
  }
  ReportRecorder rec;  // every failed creation is one line
  vxwin::ScriptedMessageBoxes boxes;
  boxes.answer(vxwin::IDYES);
  EXPECT_FALSE(instance_askRunningInstance());
  for (mailslot::Handle h : taken) mailslot::close(h);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].box.text, u"Невозможно запустить конфигуратор.");
  EXPECT_EQ(boxes.shown()[1].box.caption, u"Ошибка");
  EXPECT_EQ(readSlot(running, 100), "<none>");
}

// ---------------------------------------------------------------- two console processes

// A box's text as a console child reports it: one line, with "|" for each line break.
std::string reportedLine(std::u16string_view text) {
  std::string line = vxutf::toUtf8(text);
  for (char& c : line)
    if (c == '\n') c = '|';
  return line;
}

// A console in a child process of this test: its boxes are answered by `answers` (one letter a box: Y, N, O,
// C, or "-" to leave it open) and each box text is written to `report`, one line each; once its mirror
// listens it writes "started" and, with endWhenStarted, ends with 42, so that a console that got past the
// guard is told apart.
pid_t startConsole(const std::string& answers, int report, bool endWhenStarted) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  struct childBoxes : vxwin::MessageBoxResponder {
    std::string script;
    std::size_t next = 0;
    int out = -1;
    std::mutex lock;
    std::optional<int> respond(const vxwin::MessageBoxInfo& box) override {
      std::lock_guard<std::mutex> g(lock);
      if (box.caption == u"File not found") return vxwin::IDOK;  // the test installation has no skin
      const std::string text = reportedLine(box.text) + "\n";
      if (::write(out, text.data(), text.size()) < 0) _exit(97);
      if (next >= script.size()) return vxwin::IDOK;
      switch (script[next++]) {
        case 'Y': return vxwin::IDYES;
        case 'N': return vxwin::IDNO;
        case 'O': return vxwin::IDOK;
        case 'C': return vxwin::IDCANCEL;
        default: return std::nullopt;
      }
    }
  };
  static childBoxes boxes;
  boxes.script = answers;
  boxes.out = report;
  vxwin::setMessageBoxResponder(&boxes);
  static int reportFd = report;
  static bool endAtStart = endWhenStarted;
  consoleStartOptions options;
  options.announceUrl = [](const std::string&) {
    if (::write(reportFd, "started\n", 8) < 0) _exit(98);
    if (endAtStart) _exit(42);
  };
  _exit(vxcMain(options));
}

// A console child and the reading end of the pipe it reports into; the pipe is made just before its console,
// so that no other child holds its writing end. A report of -1: no pipe and no console were made.
struct consoleChild {
  pid_t pid = -1;
  int report = -1;
};
consoleChild startReporting(const std::string& answers, bool endWhenStarted) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = startConsole(answers, fds[1], endWhenStarted);
  ::close(fds[1]);
  return {pid, fds[0]};
}

int waitExit(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -2;
}

std::vector<std::string> linesOf(int fd) {
  std::vector<std::string> lines;
  for (std::string l; !(l = vxtest::readLine(fd)).empty();) lines.push_back(l);
  return lines;
}

// The running console answers Cancel to the first request and keeps running; a second later console is
// answered OK: the running console ends at once with 0 and the later one takes over and starts.
TEST(twoConsoles, refusedThenTakenOver) {
  vxtest::TempInstall install;
  // The mirror of each console takes any free port, so that two of them never fight over one.
  ASSERT_TRUE(vxtest::writeDword(reg::hklm, "Software\\Varnex", "ConsolePort", 0));
  instance_setTimesForTests(30000, 8000);
  const consoleChild running = startReporting("CO", false);
  ASSERT_EQ(vxtest::readLine(running.report), "started");

  const consoleChild refused = startReporting("Y", true);
  ASSERT_GE(refused.report, 0);
  EXPECT_EQ(waitExit(refused.pid, 15000), 0);
  const std::string askLine = reportedLine(kAsk);
  EXPECT_EQ(linesOf(refused.report), (std::vector<std::string>{askLine, vxutf::toUtf8(kRefusal)}));

  const consoleChild later = startReporting("Y", true);
  ASSERT_GE(later.report, 0);
  EXPECT_EQ(waitExit(running.pid, 15000), 0);  // WM_APP+14: at once, with 0
  EXPECT_EQ(waitExit(later.pid, 15000), 42);   // got past the guard and started
  EXPECT_EQ(linesOf(later.report), (std::vector<std::string>{askLine, "started"}));

  const std::string question = reportedLine(kQuestion);
  EXPECT_EQ(linesOf(running.report), (std::vector<std::string>{question, question}));
  for (int fd : {running.report, refused.report, later.report}) ::close(fd);
}

// Nobody answers the running console's question: it ends after its answer time, before the later console's
// limit, and the later console starts.
TEST(twoConsoles, anUnansweredQuestionHandsOver) {
  vxtest::TempInstall install;
  ASSERT_TRUE(vxtest::writeDword(reg::hklm, "Software\\Varnex", "ConsolePort", 0));
  instance_setTimesForTests(1000, 6000);
  const consoleChild running = startReporting("-", false);
  ASSERT_EQ(vxtest::readLine(running.report), "started");
  const consoleChild later = startReporting("Y", true);
  ASSERT_GE(later.report, 0);
  EXPECT_EQ(waitExit(running.pid, 15000), 0);
  EXPECT_EQ(waitExit(later.pid, 15000), 42);
  const std::vector<std::string> laterBoxes = linesOf(later.report);
  ASSERT_EQ(laterBoxes.size(), 2u);
  EXPECT_EQ(laterBoxes[1], "started");
  for (int fd : {running.report, later.report}) ::close(fd);
}

}  // namespace
