// Test doubles of the message layer, for every UI test: scripted message-box and file-dialog answers with
// a record of what was shown (they plug into the layer's responders, msgbox.h), a record of dialogs, cursor
// and clipboard, a manual clock, and an exit recorder. Each is a guard: it installs itself in its
// constructor and restores the real behaviour in its destructor. One of each kind at a time.
//
//   vxwin::ScriptedMessageBoxes boxes;
//   boxes.answer(vxwin::IDYES);
//   ... code that asks ...
//   ASSERT_EQ(boxes.shown().size(), 1u);
//   EXPECT_EQ(boxes.shown()[0].text, u"Сохранить изменения?");
#pragma once

#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/uiobserver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxwin {

// ---- scripted message boxes ----
struct ShownMessageBox {
  MessageBoxInfo box;
  int answer = 0;        // what the box returned (filled when it closed)
  bool scripted = true;  // false: the script was empty and the box took its dismiss answer
  bool refused = false;  // the scripted answer was not one of the box's buttons (dismiss answer given)
};

class ScriptedMessageBoxes : public MessageBoxResponder {
 public:
  using Step = std::function<std::optional<int>(const MessageBoxInfo&)>;
  ScriptedMessageBoxes();
  ~ScriptedMessageBoxes() override;
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  ScriptedMessageBoxes& answer(int answer);  // the next box gets this answer
  ScriptedMessageBoxes& then(Step step);     // the next box asks this function (it may post, quit…)
  ScriptedMessageBoxes& leaveOpen();         // the next box stays open (answerMessageBox, a quit)

  std::vector<ShownMessageBox> shown() const;  // every box, in the order they opened
  size_t pending() const;                      // script steps not used yet
  void clear();

  std::optional<int> respond(const MessageBoxInfo& box) override;
  void closed(uint64_t id, int answer) override;

 private:
  mutable std::mutex mutex_;
  std::deque<Step> script_;
  std::vector<ShownMessageBox> shown_;
};

// ---- scripted file dialogs ----
struct ShownFileDialog {
  FileDialogInfo dialog;
  bool ok = false;
  std::u16string chosen;
  bool scripted = true;
};

class ScriptedFileDialogs : public FileDialogResponder {
 public:
  ScriptedFileDialogs();
  ~ScriptedFileDialogs() override;
  ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
  ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

  ScriptedFileDialogs& choose(std::u16string path);  // the next dialog answers this file
  ScriptedFileDialogs& cancel();                     // the next dialog is cancelled
  ScriptedFileDialogs& leaveOpen();

  std::vector<ShownFileDialog> shown() const;
  size_t pending() const;

  std::optional<FileDialogAnswer> respond(const FileDialogInfo& dialog) override;
  void closed(uint64_t id, bool ok, const std::u16string& chosen) override;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<FileDialogAnswer>> script_;  // nullopt = leave open
  std::vector<ShownFileDialog> shown_;
};

// ---- manual clock ----
// Starts at startMs; time moves only by advance(), which wakes every waiting loop. A test on the UI
// thread then calls pumpMessages() to run what became due.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t startMs = 1'000'000);
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  int64_t nowMs() override;
  void advance(int64_t ms);
  // Advances in steps of stepMs up to totalMs, pumping the calling thread's messages after each step
  // (so a 1 s timer fires 60 times in a minute). Returns how many messages ran.
  int advanceAndPump(int64_t totalMs, int64_t stepMs);

 private:
  std::mutex mutex_;
  int64_t now_;
};

// ---- a record of what the mirror would have shown ----
// Template dialogs, cursor changes and clipboard texts, in order, from every thread.
class UiRecorder : public UiObserver {
 public:
  struct Dialog {
    HWND hwnd = nullptr;
    DialogTemplate tmpl;
  };
  UiRecorder();
  ~UiRecorder() override;
  UiRecorder(const UiRecorder&) = delete;
  UiRecorder& operator=(const UiRecorder&) = delete;
  std::vector<Dialog> dialogs() const;
  std::vector<uint32_t> cursors() const;
  std::vector<std::u16string> clipboardTexts() const;

  void dialogShown(HWND hwnd, const DialogTemplate& tmpl) override;
  void cursorChanged(uint32_t cursorId) override;
  void clipboardChanged(const std::u16string& text) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Dialog> dialogs_;
  std::vector<uint32_t> cursors_;
  std::vector<std::u16string> clipboard_;
};

// ---- exit recorder ----
class ExitRecorder {
 public:
  ExitRecorder();
  ~ExitRecorder();
  ExitRecorder(const ExitRecorder&) = delete;
  ExitRecorder& operator=(const ExitRecorder&) = delete;
  std::vector<int> codes() const;
  bool exited() const { return !codes().empty(); }

 private:
  static void hook(int code, void* tag);
  mutable std::mutex mutex_;
  std::vector<int> codes_;
};

}  // namespace vxwin
