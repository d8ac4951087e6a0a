// Message boxes, the template dialog, file dialogs, the clipboard, the cursor and the exit hook, with
// their doubles and the observer through which the browser mirror shows and answers them.
#include "platform/win/clipboard.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/uiobserver.h"
#include "tests/platform/win/test_msg_fixture.h"
#include "tests/support/msgdoubles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace vxtest {
namespace {

// Drives blocking UI calls from a single test thread. A box or dialog holds its caller until an
// answer comes, so each test arranges the source of that answer first: a script queued in a
// double, an observer answering by id from another thread, a message posted before the call, or a
// quit. Doubles and observers work while they are in scope, so they are built ahead of the call
// they serve, and what they recorded is compared afterwards. The template dialog's procedure keeps
// its state in statics shared by several tests, which set the values they depend on before opening
// it.
class MsgBoxTest : public MsgTest {};

// Stands in for the browser: answers every box and file dialog from another thread, as the HTTP thread
// of the mirror does.
class MirrorStandIn : public UiObserver {
 public:
  // Must be a button of every box shown while this object lives; another value is refused and
  // leaves the caller blocked. Set it before the box is opened, since it is read when the box is
  // shown.
  int boxAnswer = IDOK;
  // An empty path means cancel.
  std::u16string filePath;
  // Counts paths the dialog would not take. Atomic because the answering threads raise it while
  // the test reads it.
  std::atomic<int> refusedFileAnswers{0};
  MirrorStandIn() { addObserver(this); }
  ~MirrorStandIn() override {
    // Unregister before joining: the loop below walks threads_ without the lock, so no new box may
    // add a thread meanwhile.
    removeObserver(this);
    // A std::thread destroyed while still joinable ends the process, and the file dialog threads
    // also use this object.
    for (auto& t : threads_) t.join();
  }
  void messageBoxShown(const MessageBoxInfo& box) override {
    // Several workers may show boxes at the same moment, and each call appends to threads_.
    std::lock_guard lk(mutex_);
    uint64_t id = box.id;
    int answer = boxAnswer;
    // The id and answer are copied because the thread runs on after this callback, and its box
    // reference, are gone. Answering from here directly would not exercise an answer that comes
    // from another thread.
    threads_.emplace_back([id, answer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // A refused answer must leave the box open, or the valid answer on the next line would find
      // nothing to answer.
      EXPECT_FALSE(answerMessageBox(id, 99)) << "not a button of the box";
      EXPECT_TRUE(answerMessageBox(id, answer));
      EXPECT_FALSE(answerMessageBox(id, answer)) << "answered once";
    });
  }
  void fileDialogShown(const FileDialogInfo& d) override {
    std::lock_guard lk(mutex_);
    uint64_t id = d.id;
    std::u16string path = filePath;
    threads_.emplace_back([this, id, path] {
      // An empty path skips the first attempt and cancels at once. For a path that is refused,
      // such as a missing file under OFN_FILEMUSTEXIST, the dialog stays open, so the cancel below
      // is still accepted and releases the caller.
      if (path.empty() || !answerFileDialog(id, true, path)) {
        // Counted before the cancel is sent, because the cancel lets the dialog call return and
        // the test reads the counter right after.
        if (!path.empty()) ++refusedFileAnswers;
        EXPECT_TRUE(answerFileDialog(id, false, u""));
      }
    });
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

TEST(MessageBoxButtons, AnswersPerButtonSet) {
  struct Case {
    UINT flags;
    // In display order, which is what MB_DEFBUTTON2 and its siblings index.
    std::vector<int> buttons;
    // The flag picks by position: MB_DEFBUTTON3 on Yes, No, Cancel gives IDCANCEL. A position past
    // the last button falls back to the first, so MB_DEFBUTTON4 on three buttons gives IDABORT.
    int byDefault;
    // The answer when the box is closed without a choice: Cancel where there is one, otherwise No
    // for a Yes/No pair, the lone OK, or Abort. It does not depend on the default button.
    int dismissed;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON4, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, IDABORT},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(messageBoxButtons(c.flags), c.buttons);
    EXPECT_EQ(messageBoxDefaultAnswer(c.flags), c.byDefault);
    EXPECT_EQ(messageBoxDismissAnswer(c.flags), c.dismissed);
  }
}

TEST_F(MsgBoxTest, ScriptedBoxesAreAnsweredAndRecordedWithTheOwnerDisabledMeanwhile) {
  TestWindow tw;
  HWND h = makeWindow(tw);
  ScriptedMessageBoxes boxes;
  // Starts as true so that the check below fails if the scripted callback does not run.
  bool ownerWasEnabled = true;
  // Script entries are used up in the order they were added, one for each box.
  boxes
      .then([&](const MessageBoxInfo&) -> std::optional<int> {
        ownerWasEnabled = isWindowEnabled(h);
        return IDNO;
      })
      .answer(IDRETRY);
  EXPECT_EQ(messageBox(h, u"Сохранить изменения?", u"Внимание", MB_YESNO), IDNO);
  EXPECT_EQ(messageBoxA(nullptr, "INTERNAL ERROR\nFile: win32", "INTERNAL ERROR", MB_RETRYCANCEL | MB_ICONERROR),
            IDRETRY);
  // The script is empty by now, so the box gets its dismiss answer; its default button would have
  // given IDOK.
  EXPECT_EQ(messageBox(h, u"unscripted", u"Varnex", MB_OKCANCEL), IDCANCEL);
  // Yes is not a button of the MB_OK box that follows. The pending count of 1 also shows that both
  // earlier entries were consumed.
  EXPECT_EQ(boxes.answer(IDYES).pending(), 1u);
  EXPECT_EQ(messageBox(h, u"wrong script", u"Varnex", MB_OK), IDOK);

  auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].box.text, u"Сохранить изменения?");
  EXPECT_EQ(shown[0].box.caption, u"Внимание");
  EXPECT_EQ(shown[0].box.owner, h);
  EXPECT_EQ(shown[0].answer, IDNO);
  EXPECT_EQ(shown[1].box.text, u"INTERNAL ERROR\nFile: win32");  // narrow text read as UTF-8
  EXPECT_EQ(shown[1].box.owner, nullptr);
  EXPECT_FALSE(shown[2].scripted);
  EXPECT_TRUE(shown[3].refused);
  EXPECT_EQ(shown[3].answer, IDOK);
  EXPECT_FALSE(ownerWasEnabled) << "a box owned by the window disables it";
  EXPECT_TRUE(isWindowEnabled(h));
  EXPECT_EQ(tw.of(WM_ENABLE).size(), 6u);  // off and on again for each of its three boxes

  // An owner that is already gone does not swallow the message: it is shown without one.
  destroyWindow(h);
  boxes.answer(IDOK);
  // The handle is stale here, yet the call must neither fail nor pass the dead window on to the
  // observer.
  EXPECT_EQ(messageBox(h, u"Не удалось запустить службу.", u"Ошибка", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(boxes.shown().back().box.owner, nullptr);
}

// Workers show boxes too (the remote-control reader, the instance question). Such a call blocks until
// the mirror answers; several may be open at once while the UI thread goes on.
TEST_F(MsgBoxTest, BoxesFromWorkersBlockUntilTheMirrorAnswers) {
  MirrorStandIn mirror;
  mirror.boxAnswer = IDOK;
  TestWindow tw;
  HWND h = makeWindow(tw);
  std::atomic<int> answers{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      // Without an owner the box disables no window, so nothing on the UI thread is affected while
      // the worker waits.
      if (messageBox(nullptr, u"Получен запрос закрыть конфигуратор.", u"Varnex", MB_OKCANCEL) == IDOK) ++answers;
    });
  // The UI thread sits in join and serves no messages, so a worker's box that needed it would hang
  // the test here.
  for (auto& w : workers) w.join();
  EXPECT_EQ(answers, 3);
  // The UI thread's own box is answered the same way, from the mirror's thread.
  EXPECT_EQ(messageBox(h, u"Умер поток Listener.", u"Критическая ошибка", MB_OK), IDOK);
  EXPECT_TRUE(openMessageBoxes().empty());
}

TEST_F(MsgBoxTest, QuitClosesAnOpenBoxAndReachesTheLoopAroundIt) {
  ScriptedMessageBoxes boxes;
  // No scripted answer is given, which leaves the quit as the one thing that can close the box.
  boxes.leaveOpen();
  TestWindow tw;
  int answer = 0;
  tw.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      // Posted before the box opens, since messageBox does not return until it is closed. The
      // box's own loop then serves this message, which asks for the quit.
      postMessage(h, WM_APP + 1, 0, 0);
      answer = messageBox(h, u"Продолжить?", u"Varnex", MB_YESNO);
    }
    if (m == WM_APP + 1) postQuitMessage(0);
    return std::nullopt;
  };
  HWND h = makeWindow(tw);
  postMessage(h, WM_APP, 0, 0);
  EXPECT_EQ(runMessageLoop(), 0);
  // IDNO is the dismiss answer; the default of this box is IDYES, so the two cannot be confused.
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(isWindowEnabled(h));
}

TEST_F(MsgBoxTest, WithNobodyToShowItABoxTakesItsDefaultAnswer) {
  // No double is set up to answer, so a box that waited would block for good. MB_DEFBUTTON2
  // selects the second of Yes and No.
  EXPECT_EQ(messageBox(nullptr, u"headless", u"Varnex", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

// The single-instance wait window: a template dialog with timers, ended by its procedure, by Esc, or by a
// quit that also ends the loop around it.
struct WaitDialog {
  // Static because the procedure is a plain function with no captured state. The value outlives a
  // dialog, so a test that counts ticks resets it first. Atomic because the clock thread watches
  // it.
  static inline std::atomic<int> ticks{0};
  // Tells the clock thread that both timers are set.
  static inline std::atomic<bool> started{false};
  static inline LPARAM init = 0;
  // When true, a command posts a quit before it ends the dialog, so both are outstanding at once.
  static inline bool quitOnCommand = false;
  static intptr_t proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
      case WM_INITDIALOG:
        init = l;
        setTimer(h, 1, 1000);
        setTimer(h, 2, 31000);
        started = true;
        return 1;
      case WM_TIMER:
        // Counted ahead of the comparison with 3 below, so the third tick itself ends the dialog
        // with 42, long before timer 2 is due at 31 seconds.
        if (w == 1) ++ticks;
        if (w == 2) endDialog(h, 0);
        if (w == 1 && ticks == 3) endDialog(h, 42);
        return 1;
      case WM_COMMAND:
        if (quitOnCommand) postQuitMessage(0);
        // The offset sets a command's result apart from the 0 and 42 of the timers: IDCANCEL is 2,
        // so Esc gives 102.
        endDialog(h, static_cast<intptr_t>(w) + 100);
        return 1;
      default: return 0;
    }
  }
  static DialogTemplate tmpl() {
    DialogTemplate t;
    t.resourceId = 105;
    t.caption = u"Внимание";
    t.width = 230;
    t.height = 75;
    t.items.push_back(DialogItem{u"Пожалуйста, ждите ответа другой стороны...", 57, 17, 110, 38, true});
    return t;
  }
};

TEST_F(MsgBoxTest, TemplateDialogRunsUntilEndedWithTheOwnerDisabled) {
  ManualClock clock;
  TestWindow owner;
  HWND ho = makeWindow(owner);
  UiRecorder recorder;

  WaitDialog::ticks = 0;
  WaitDialog::quitOnCommand = false;
  // Time goes on from a worker, one second per tick the dialog took; its timers end it after three.
  std::atomic<bool> done{false};
  // Cleared before the thread starts; a true left by an earlier dialog would let time move before
  // this dialog's timers exist.
  WaitDialog::started = false;
  std::thread time([&] {
    waitUntil([] { return WaitDialog::started.load(); });
    while (!done) {
      // Read before the clock moves, because the tick may arrive immediately and would then be
      // mistaken for the old value.
      int seen = WaitDialog::ticks;
      clock.advance(1000);
      // After the third tick no further one comes, so done is what releases this wait.
      waitUntil([&] { return WaitDialog::ticks != seen || done; });
    }
  });
  EXPECT_EQ(dialogBox(WaitDialog::tmpl(), ho, WaitDialog::proc, 7), 42);
  // Must precede the join, or the clock thread would wait for a tick that never comes.
  done = true;
  time.join();
  EXPECT_EQ(WaitDialog::init, 7);
  EXPECT_EQ(WaitDialog::ticks, 3);
  ASSERT_EQ(recorder.dialogs().size(), 1u);
  EXPECT_EQ(recorder.dialogs()[0].tmpl.resourceId, 105u);
  EXPECT_EQ(recorder.dialogs()[0].tmpl.items.at(0).text, u"Пожалуйста, ждите ответа другой стороны...");
  ASSERT_GE(owner.of(WM_ENABLE).size(), 2u);
  EXPECT_EQ(owner.of(WM_ENABLE)[0].wParam, 0u);
  EXPECT_TRUE(isWindowEnabled(ho));
  EXPECT_TRUE(findWindows(kDialogClassName).empty());

  // Esc becomes WM_COMMAND IDCANCEL for the dialog's procedure.
  TestWindow poster;
  HWND hp = makeWindow(poster);
  poster.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      // Looked up when the message runs, not when it is posted: by then the dialog's loop is
      // serving it and the window exists.
      HWND d = findWindow(kDialogClassName);
      EXPECT_NE(d, nullptr);
      postMessage(d, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return std::nullopt;
  };
  postMessage(hp, WM_APP, 0, 0);
  // Nothing advances the manual clock any more, so the timers stay silent and Esc is what ends
  // this dialog.
  EXPECT_EQ(dialogBox(WaitDialog::tmpl(), nullptr, WaitDialog::proc, 0), 100 + IDCANCEL);
}

TEST_F(MsgBoxTest, QuitInsideTheDialogEndsBothLoops) {
  WaitDialog::quitOnCommand = true;
  TestWindow main;
  // A value none of the paths produces, so a dialogBox that did not return would show.
  intptr_t dialogResult = -5;
  main.on = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      postMessage(h, WM_APP + 1, 0, 0);
      dialogResult = dialogBox(WaitDialog::tmpl(), h, WaitDialog::proc, 0);
    }
    // Sent rather than posted, so the key bypasses the queue and reaches the dialog's window
    // directly; it must still become a command.
    if (m == WM_APP + 1) sendMessage(findWindow(kDialogClassName), WM_KEYDOWN, VK_ESCAPE, 0);
    return std::nullopt;
  };
  HWND h = makeWindow(main);
  postMessage(h, WM_APP, 0, 0);
  EXPECT_EQ(runMessageLoop(), 0);
  // The result given to endDialog survives although a quit was posted just before it.
  EXPECT_EQ(dialogResult, 100 + IDCANCEL);
  // The flag is static and would carry over into later dialogs.
  WaitDialog::quitOnCommand = false;

  // A quit that comes while the dialog still runs: the dialog gives 0 and the main loop ends too.
  TestWindow main2;
  main2.on = [&](HWND hh, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) {
      postMessage(hh, WM_APP + 1, 0, 0);
      dialogResult = dialogBox(WaitDialog::tmpl(), hh, WaitDialog::proc, 0);
    }
    // No endDialog is called here, so the quit alone closes the dialog: its result is 0, while the
    // code 9 travels on to the outer loop.
    if (m == WM_APP + 1) postQuitMessage(9);
    return std::nullopt;
  };
  HWND h2 = makeWindow(main2);
  postMessage(h2, WM_APP, 0, 0);
  EXPECT_EQ(runMessageLoop(), 9);
  EXPECT_EQ(dialogResult, 0);
  EXPECT_TRUE(isWindowEnabled(h2));
  EXPECT_TRUE(findWindows(kDialogClassName).empty());
}

// Gives each test its own temporary folder holding one real file, because the dialogs' rules are
// checked against the disk.
class FileDialogTest : public MsgTest {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place with the name it made.
    char tmpl[] = "/tmp/vxmsgXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // test body runs.
    std::ofstream(dir_ + "/present.bin") << "x";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    MsgTest::TearDown();
  }
  // Widens byte by byte, which is correct for ASCII names only. An empty name gives the folder
  // with a trailing slash, which the overwrite cases rely on.
  std::u16string path(const std::string& name) const {
    std::string p = dir_ + "/" + name;
    return std::u16string(p.begin(), p.end());
  }
  std::string dir_;
};

TEST_F(FileDialogTest, ScriptedAnswersAreRecorded) {
  ScriptedFileDialogs files;
  files.choose(u"/var/lib/varnex/logs/Varnex_TFTP_2024-03-05_09-07-02.txt").cancel();
  FileDialogRequest save;
  save.filters = {{u"Text file (*.txt)", u"*.txt"}, {u"All files (*.*)", u"*.*"}};
  save.fileName = u"Varnex_TFTP_2024-03-05_09-07-02.txt";
  save.title = u"Сохранить лог терминала как...";
  save.flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  std::u16string chosen = u"untouched";
  EXPECT_TRUE(saveFileDialog(save, &chosen));
  EXPECT_EQ(chosen, u"/var/lib/varnex/logs/Varnex_TFTP_2024-03-05_09-07-02.txt");
  FileDialogRequest open;
  open.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  EXPECT_FALSE(openFileDialog(open, &chosen));
  // A cancelled dialog leaves the caller's string as it was.
  EXPECT_EQ(chosen, u"/var/lib/varnex/logs/Varnex_TFTP_2024-03-05_09-07-02.txt");
  EXPECT_FALSE(openFileDialog(open, &chosen)) << "an empty script cancels";
  auto shown = files.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0].dialog.save);
  EXPECT_EQ(shown[0].dialog.request.title, u"Сохранить лог терминала как...");
  EXPECT_TRUE(shown[0].ok);
  EXPECT_FALSE(shown[1].ok);
  EXPECT_FALSE(shown[2].scripted);
}

// What the mirror answers is checked as a real dialog checks what the user typed.
TEST_F(FileDialogTest, MirrorAnswersFollowTheDialogsRules) {
  struct Case {
    const char* name;
    bool save;
    uint32_t flags;
    std::string file;
    bool accepted;
  } cases[] = {
      {"open, file exists", false, OFN_FILEMUSTEXIST, "present.bin", true},
      {"open, file missing", false, OFN_FILEMUSTEXIST, "missing.bin", false},
      {"open, folder missing", false, OFN_PATHMUSTEXIST, "nofolder/x.bin", false},
      // The log save asks for an existing file too; a new file in an existing folder must still do.
      {"save, new file", true, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, "new.txt", true},
      {"save, folder missing", true, OFN_PATHMUSTEXIST, "nofolder/new.txt", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    MirrorStandIn mirror;
    mirror.filePath = path(c.file);
    FileDialogRequest r;
    r.flags = c.flags;
    std::u16string chosen;
    bool ok = c.save ? saveFileDialog(r, &chosen) : openFileDialog(r, &chosen);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(mirror.refusedFileAnswers, c.accepted ? 0 : 1);
    if (ok) {
      EXPECT_EQ(chosen, path(c.file));
    }
  }
  {
    MirrorStandIn mirror;
    // The folder takes 16 characters, the slash 1 and the name 300, so 317 in all. The request
    // sets no flags, so no must-exist rule is behind the refusal.
    mirror.filePath = path(std::string(300, 'a'));
    FileDialogRequest r;
    std::u16string chosen;
    EXPECT_FALSE(openFileDialog(r, &chosen)) << "longer than the caller's buffer";
  }
  {
    ScriptedFileDialogs files;
    files.choose(path("report"));
    FileDialogRequest r;
    // Given without a dot; the dialog adds one when the chosen name has no extension.
    r.defaultExtension = u"iso";
    std::u16string chosen;
    ASSERT_TRUE(saveFileDialog(r, &chosen));
    EXPECT_EQ(chosen, path("report.iso"));
  }
}

// A save dialog that asks for the overwrite question asks it before an existing file is chosen; No leaves the
// dialog open in that file's folder, with its name. Other dialogs, and new files, ask nothing.
TEST_F(FileDialogTest, aSaveThatWouldReplaceAFileAsksFirst) {
  struct Case {
    const char* name;
    bool save;
    uint32_t flags;
    std::u16string defaultExtension;
    std::string file;            // the first answer of the dialog
    std::vector<int> questions;  // the answers to the overwrite question, in order
    std::string second;          // the dialog's answer after a No ("" for none)
    std::string result;          // what the caller gets
  } cases[] = {
      {"a new file", true, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, u"", "new.bin", {}, "", "new.bin"},
      {"an existing file, replaced", true, OFN_OVERWRITEPROMPT, u"", "present.bin", {IDYES}, "", "present.bin"},
      {"an existing file, kept", true, OFN_OVERWRITEPROMPT, u"", "present.bin", {IDNO}, "other.bin", "other.bin"},
      {"kept, then the same file replaced",
       true,
       OFN_OVERWRITEPROMPT,
       u"",
       "present.bin",
       {IDNO, IDYES},
       "present.bin",
       "present.bin"},
      {"the default extension names the existing file",
       true,
       OFN_OVERWRITEPROMPT,
       u"bin",
       "present",
       {IDYES},
       "",
       "present.bin"},
      {"no question asked for", true, OFN_PATHMUSTEXIST, u"", "present.bin", {}, "", "present.bin"},
      {"an open dialog", false, OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST, u"", "present.bin", {}, "", "present.bin"},
      {"a folder is no file to replace", true, OFN_OVERWRITEPROMPT, u"", "", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFileDialogs files;
    ScriptedMessageBoxes boxes;
    std::vector<size_t> dialogsListedDuringQuestion;
    for (int answer : c.questions) {
      // The answer is captured by value because the loop variable ends with each pass, while the
      // vector captured by reference lives until the case is over.
      boxes.then([&, answer](const MessageBoxInfo&) {
        dialogsListedDuringQuestion.push_back(openFileDialogs().size());
        return std::optional<int>(answer);
      });
    }
    files.choose(path(c.file));
    // Queued only for cases that need it: a No puts the dialog back up, and it then takes this
    // second answer.
    if (!c.second.empty()) files.choose(path(c.second));
    FileDialogRequest r;
    r.title = u"Сохранение образа компакт-диска";
    r.flags = c.flags;
    r.defaultExtension = c.defaultExtension;
    std::u16string chosen;
    ASSERT_TRUE(c.save ? saveFileDialog(r, &chosen) : openFileDialog(r, &chosen));
    EXPECT_EQ(chosen, path(c.result));
    const auto asked = boxes.shown();
    ASSERT_EQ(asked.size(), c.questions.size());
    for (const auto& b : asked) {
      // The question names the file after the default extension was applied: "present" with "bin"
      // asks about present.bin.
      EXPECT_EQ(b.box.text,
                path(c.defaultExtension.empty() ? c.file : c.file + ".bin") + u" уже существует.\nЗаменить его?");
      EXPECT_EQ(b.box.caption, u"Сохранение образа компакт-диска");
      EXPECT_EQ(b.box.flags, UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    }
    // The dialog takes no answer while the question is open.
    EXPECT_EQ(dialogsListedDuringQuestion, std::vector<size_t>(c.questions.size(), 0));
    const auto shown = files.shown();
    // Each No shows the same dialog once more, so the answers No, Yes give two showings under one
    // id.
    const size_t noes = size_t(std::count(c.questions.begin(), c.questions.end(), IDNO));
    ASSERT_EQ(shown.size(), 1 + noes);
    if (noes) {
      EXPECT_EQ(shown[1].dialog.id, shown[0].dialog.id);
      EXPECT_EQ(shown[1].dialog.request.initialFolder, path(""));
      EXPECT_EQ(shown[1].dialog.request.fileName, u"present.bin");
    }
    EXPECT_TRUE(openFileDialogs().empty());
  }
}

TEST_F(MsgBoxTest, ClipboardIsHeldByOneThreadAtATime) {
  UiRecorder recorder;
  EXPECT_FALSE(setClipboardData(CF_TEXT, "x", 2));
  EXPECT_EQ(lastError(), ERROR_CLIPBOARD_NOT_OPEN);
  ASSERT_TRUE(openClipboard(nullptr));
  // Starts as true so that the check proves the other thread ran and was turned away.
  bool otherOpened = true;
  std::thread([&] { otherOpened = openClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  EXPECT_TRUE(emptyClipboard());
  const char mac[] = "00:1A:2B:3C:4D:5E";
  // The size counts the terminating zero, 18 bytes for 17 characters; the text read back below
  // comes without it.
  EXPECT_TRUE(setClipboardData(CF_TEXT, mac, sizeof mac));
  EXPECT_TRUE(closeClipboard());
  EXPECT_EQ(clipboardData(CF_TEXT), std::optional<std::string>("00:1A:2B:3C:4D:5E"));
  EXPECT_EQ(clipboardText(), u"00:1A:2B:3C:4D:5E");
  EXPECT_EQ(recorder.clipboardTexts(), std::vector<std::u16string>{u"00:1A:2B:3C:4D:5E"});
  // The clipboard was already closed above, so a second close reports failure.
  EXPECT_FALSE(closeClipboard());
}

TEST_F(MsgBoxTest, WaitCursorAndExitHook) {
  UiRecorder recorder;
  // setCursor returns the cursor it replaced, which is what lets the caller restore it afterwards.
  HCURSOR before = setCursor(loadCursor(IDC_WAIT));
  EXPECT_EQ(cursorId(currentCursor()), IDC_WAIT);
  setCursor(before);
  EXPECT_EQ(currentCursor(), before);
  EXPECT_EQ(loadCursor(12345), nullptr);
  // Putting the old cursor back is reported to observers as a change of its own.
  EXPECT_EQ(recorder.cursors(), (std::vector<uint32_t>{IDC_WAIT, cursorId(before)}));

  // Must be in place before exitProcess is called: it records the code and lets the call return,
  // so the second call is reached.
  ExitRecorder exits;
  exitProcess(0);
  exitProcess(3);
  EXPECT_EQ(exits.codes(), (std::vector<int>{0, 3}));
}

}  // namespace
}  // namespace vxtest
