// Every way a running console ends writes its cause to the log before it goes.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxcLogSetup.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/mailslot.h"
#include "platform/win/msgbox.h"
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
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/shell/consoleEnding.h"
#include "vxc/shell/instanceMailslot.h"
#include "vxc/shell/mainWindow.h"
#include "vxc/terminals/logRouting.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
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
        "The message loop took WM_QUIT (0): the main window was asked to close.", "The console ends with exit code 0."},
       0},
      {"the user closes the main window",
       [](HWND main) {
         vxwin::postTask(main, [main] {
           vxwin::setInputMadeAt(vxwin::inputClockNow());  // as the mirror serves the close box
           vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
           vxwin::setInputMadeAt(0);
         });
       },
       {"The main window is closed.", "The console ends: its main window is destroyed.",
        "The message loop took WM_QUIT (0): the user closed the main window.", "The console ends with exit code 0."},
       0},
      {"the main window is destroyed",
       [](HWND main) { vxwin::postTask(main, [main] { vxwin::destroyWindow(main); }); },
       {"The console ends: its main window is destroyed.",
        "The message loop took WM_QUIT (0): its main window was destroyed.", "The console ends with exit code 0."},
       0},
      {"a quit from elsewhere",
       [](HWND main) { vxwin::postTask(main, [] { vxwin::postQuitMessage(0); }); },
       {"The message loop took WM_QUIT (0): its poster named no cause.", "The console ends with exit code 0."},
       0},
      {"a quit that a nested loop put back",
       [](HWND main) {
         vxwin::postTask(main, [] {
           vxwin::postQuitMessage(0, "a nested loop's quit");
           vxwin::runModalLoop([] { return true; });
         });
       },
       {"The message loop took WM_QUIT (0): a nested loop's quit.", "The console ends with exit code 0."},
       0},
      {"the log pipe server died",
       [](HWND main) { vxwin::sendMessage(main, vxapp::msgListenerDied, 0, 0); },
       {"The console ends: the log pipe server died (\"Умер поток Listener.\").",
        "The message loop took WM_QUIT (0): the log pipe server died.", "The console ends with exit code 0."},
       0},
      // Closes the console refuses end nothing and write no line: given while it took no input (a box, a
      // dialog or long work held it), served then or only after, or while long work ran.
      {"closes given while the console was busy",
       [](HWND main) {
         vxwin::postTask(main, [main] {
           const std::int64_t during = vxwin::inputClockNow();
           const auto closeBox = [main](std::int64_t at) {
             vxwin::setInputMadeAt(at);
             vxwin::postMessage(main, vxwin::WM_CLOSE, 0, 0);
             vxwin::setInputMadeAt(0);
           };
           busyWork::run(
               [&] {
                 closeBox(during);  // served inside the work's wait
                 vxwin::pumpMessages();
                 return true;
               },
               main);
           closeBox(during);  // reaches the window after the work
           vxwin::enableWindow(main, false);
           vxwin::sendMessage(main, vxwin::WM_CLOSE, 0, 0);  // not the user's, but under a wait all the same
           vxwin::enableWindow(main, true);
           vxwin::postTask(main, [] { vxwin::postQuitMessage(0, "the test's own end"); });
         });
       },
       {"The message loop took WM_QUIT (0): the test's own end.", "The console ends with exit code 0."},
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

// A console started while another runs on the server asks it to go and waits; each way that wait ends this
// console writes its cause, then the start's own end. This test plays the running console by holding its slot.
TEST(consoleEnding, eachWayTheWaitForTheRunningConsoleEndsWritesItsCause) {
  enum class peer { refuses, cancels, noReplySlot, noListenerThread };
  struct ending {
    const char* name;
    peer what;
    const char* cause;
  };
  static const ending endings[] = {
      {"the running console refuses", peer::refuses, "The console ends: the running console refused to go."},
      {"the wait is cancelled", peer::cancels,
       "The console ends: the wait for the running console's answer was cancelled."},
      {"no reply slot can be made", peer::noReplySlot, "The console ends: it cannot ask the running console to go."},
      // No thread can be made for it (none fits in memory with the stack given to new threads here); the
      // console ends at once (exit code 1, recorded: the test cancels the wait to go on).
      {"the reply listener cannot start", peer::noListenerThread, "The console ends: the reply listener cannot start."},
  };
  int rc = vxtest::runInPrivateNetwork([&]() -> int {
    int step = 100;
    for (const ending& e : endings) {
      step += 100;
      TempInstall install;
      fileio::resetForTests();
      if (!fileio::init()) return step + 1;
      setHklmDword("ConsolePort", 0);
      mailslot::Handle running = mailslot::invalid;
      if (!createMailslot(&running, "\\\\.\\mailslot\\VXCInstance")) return step + 2;
      std::vector<mailslot::Handle> replySlots;
      if (e.what == peer::noReplySlot)
        for (int id = 0; id <= 2047; ++id) {
          mailslot::Handle h = mailslot::invalid;
          if (createMailslot(&h, ("\\\\.\\mailslot\\VXC_" + std::to_string(id)).c_str())) replySlots.push_back(h);
        }
      vxwin::ScriptedMessageBoxes boxes;
      boxes.answer(vxwin::IDYES);  // ask the running console
      ReportRecorder rec;
      vxwin::ExitRecorder exits;
      pthread_attr_t usualThreads;
      if (::pthread_getattr_default_np(&usualThreads) != 0) return step + 3;
      std::atomic<bool> threadsUsual{true};
      const auto makeThreadsUsual = [&] {
        if (!threadsUsual.exchange(true)) ::pthread_setattr_default_np(&usualThreads);
      };
      const auto cancelTheWait = [] {
        for (int i = 0; i < 3000; ++i) {
          const std::vector<HWND> wait = vxwin::findWindows(vxwin::kDialogClassName);
          if (!wait.empty()) {
            vxwin::postMessage(wait[0], vxwin::WM_COMMAND, vxwin::IDCANCEL, 0);
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      };
      std::thread side([&] {
        if (e.what == peer::noReplySlot) return;
        if (e.what == peer::noListenerThread) {
          for (int i = 0; i < 3000 && exits.codes().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          makeThreadsUsual();
          cancelTheWait();
          return;
        }
        mailslot::setReadTimeout(running, 60000);
        char id[8] = {};
        std::uint32_t got = 0;
        if (!mailslot::read(running, id, sizeof id - 1, &got)) return;
        if (e.what == peer::refuses) {
          const std::string reply = "\\\\.\\mailslot\\VXC_" + std::string(id, got);
          writeMailslot(reply.c_str(), "kill", 4);
          return;
        }
        cancelTheWait();
      });
      if (e.what == peer::noListenerThread) {
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ::pthread_attr_setstacksize(&huge, std::size_t(1) << 47);
        threadsUsual = ::pthread_setattr_default_np(&huge) != 0;
        ::pthread_attr_destroy(&huge);
        if (threadsUsual) return step + 4;
      }
      const int code = vxcMain(consoleStartOptions{});
      side.join();
      makeThreadsUsual();
      ::pthread_attr_destroy(&usualThreads);
      for (mailslot::Handle h : replySlots) mailslot::close(h);
      mailslot::close(running);
      if (code != 0) return step + 5;
      std::vector<std::string> causes;
      for (const RecordedReport& r : rec.reports())
        if (r.tag == "END") causes.push_back(r.text);
      if (e.what == peer::noListenerThread) {
        // What follows the recorded exit is the test's own road on.
        if (exits.codes() != std::vector<int>{1} || causes.empty() || causes[0] != e.cause) {
          for (const std::string& c : causes) std::fprintf(stderr, "%s: \"%s\"\n", e.name, c.c_str());
          return step + 6;
        }
        continue;
      }
      if (!exits.codes().empty()) return step + 7;
      const std::vector<std::string> expected = {e.cause,
                                                 "The console ends: another console runs on this server and stays.",
                                                 "The console ends with exit code 0."};
      if (causes != expected) {
        for (const std::string& c : causes) std::fprintf(stderr, "%s: \"%s\"\n", e.name, c.c_str());
        return step + 8;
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
