/*
 * Answers message boxes and file dialogs from queues, moves time by hand, and records dialogs,
 * cursors, clipboard texts and exit codes. When a box or file dialog opens, respond() adds it to
 * the record and takes the front entry of the queue; closed() later finds that record by id and
 * fills in the result. Each object guards its data with its own mutex, and the getters return
 * copies, so a test can keep a result while other threads add to the record.
 */
#include "tests/support/msgdoubles.h"

#include <algorithm>

namespace vxwin {

// ---- scripted message boxes ----
ScriptedMessageBoxes::ScriptedMessageBoxes() { setMessageBoxResponder(this); }
ScriptedMessageBoxes::~ScriptedMessageBoxes() { setMessageBoxResponder(nullptr); }

ScriptedMessageBoxes& ScriptedMessageBoxes::answer(int answer) {
  return then([answer](const MessageBoxInfo&) -> std::optional<int> { return answer; });
}

ScriptedMessageBoxes& ScriptedMessageBoxes::then(Step step) {
  std::lock_guard lk(mutex_);
  script_.push_back(std::move(step));
  return *this;
}

ScriptedMessageBoxes& ScriptedMessageBoxes::leaveOpen() {
  return then([](const MessageBoxInfo&) -> std::optional<int> { return std::nullopt; });
}

std::vector<ShownMessageBox> ScriptedMessageBoxes::shown() const {
  std::lock_guard lk(mutex_);
  return shown_;
}

size_t ScriptedMessageBoxes::pending() const {
  std::lock_guard lk(mutex_);
  return script_.size();
}

// Unused steps go as well as the record. A box still open at this point is no longer in the
// record, so its later closed() finds no match and changes nothing.
void ScriptedMessageBoxes::clear() {
  std::lock_guard lk(mutex_);
  script_.clear();
  shown_.clear();
}

// Records the box, then takes one step from the script and runs it. The step is moved out and
// popped before it runs, so a box opened from inside the step gets the next one.
std::optional<int> ScriptedMessageBoxes::respond(const MessageBoxInfo& box) {
  Step step;
  {
    std::lock_guard lk(mutex_);
    // Recorded before the script is examined, so boxes without a step are listed too; the third
    // value is taken before the pop and tells the two cases apart.
    shown_.push_back(ShownMessageBox{box, 0, !script_.empty(), false});
    if (script_.empty()) return messageBoxDismissAnswer(box.flags);
    step = std::move(script_.front());
    script_.pop_front();
  }
  // Outside the lock: a step may show another box.
  std::optional<int> a = step(box);
  // An empty result means the box stays open, so there is no answer to check against its buttons.
  if (a) {
    auto buttons = messageBoxButtons(box.flags);
    if (std::find(buttons.begin(), buttons.end(), *a) == buttons.end()) {
      std::lock_guard lk(mutex_);
      // Looked up again by id, because the step ran unlocked and other boxes may have been added
      // to the vector meanwhile.
      for (auto& s : shown_)
        if (s.box.id == box.id) s.refused = true;
    }
  }
  return a;
}

void ScriptedMessageBoxes::closed(uint64_t id, int answer) {
  std::lock_guard lk(mutex_);
  for (auto& s : shown_)
    if (s.box.id == id) s.answer = answer;
}

// ---- scripted file dialogs ----
ScriptedFileDialogs::ScriptedFileDialogs() { setFileDialogResponder(this); }
ScriptedFileDialogs::~ScriptedFileDialogs() { setFileDialogResponder(nullptr); }

ScriptedFileDialogs& ScriptedFileDialogs::choose(std::u16string path) {
  std::lock_guard lk(mutex_);
  script_.push_back(FileDialogAnswer{true, std::move(path)});
  return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::cancel() {
  std::lock_guard lk(mutex_);
  script_.push_back(FileDialogAnswer{false, {}});
  return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::leaveOpen() {
  std::lock_guard lk(mutex_);
  script_.push_back(std::nullopt);
  return *this;
}

std::vector<ShownFileDialog> ScriptedFileDialogs::shown() const {
  std::lock_guard lk(mutex_);
  return shown_;
}

size_t ScriptedFileDialogs::pending() const {
  std::lock_guard lk(mutex_);
  return script_.size();
}

// No test code runs in here, so one lock covers the whole call. With an empty script the dialog is
// cancelled.
std::optional<FileDialogAnswer> ScriptedFileDialogs::respond(const FileDialogInfo& dialog) {
  std::lock_guard lk(mutex_);
  shown_.push_back(ShownFileDialog{dialog, false, {}, !script_.empty()});
  if (script_.empty()) return FileDialogAnswer{false, {}};
  auto a = std::move(script_.front());
  script_.pop_front();
  return a;
}

void ScriptedFileDialogs::closed(uint64_t id, bool ok, const std::u16string& chosen) {
  std::lock_guard lk(mutex_);
  for (auto& s : shown_) {
    if (s.dialog.id == id) {
      s.ok = ok;
      s.chosen = chosen;
    }
  }
}

// ---- manual clock ----
ManualClock::ManualClock(int64_t startMs) : now_(startMs) { setClock(this); }
ManualClock::~ManualClock() { setClock(nullptr); }

int64_t ManualClock::nowMs() {
  std::lock_guard lk(mutex_);
  return now_;
}

void ManualClock::advance(int64_t ms) {
  {
    std::lock_guard lk(mutex_);
    now_ += ms;
  }
  // nowMs() takes the same mutex, so it is released before the waiting loops are told.
  clockChanged();
}

// Messages already due run first and are counted. The last step is cut to what remains: 2500 ms in
// steps of 1000 advances 1000, 1000 and 500. A stepMs of zero or less makes one step of the whole
// time.
int ManualClock::advanceAndPump(int64_t totalMs, int64_t stepMs) {
  int count = pumpMessages();
  if (stepMs <= 0) stepMs = totalMs;
  for (int64_t done = 0; done < totalMs;) {
    int64_t step = std::min(stepMs, totalMs - done);
    advance(step);
    done += step;
    count += pumpMessages();
  }
  return count;
}

// ---- UI recorder ----
UiRecorder::UiRecorder() { addObserver(this); }
UiRecorder::~UiRecorder() { removeObserver(this); }

std::vector<UiRecorder::Dialog> UiRecorder::dialogs() const {
  std::lock_guard lk(mutex_);
  return dialogs_;
}

std::vector<uint32_t> UiRecorder::cursors() const {
  std::lock_guard lk(mutex_);
  return cursors_;
}

std::vector<std::u16string> UiRecorder::clipboardTexts() const {
  std::lock_guard lk(mutex_);
  return clipboard_;
}

void UiRecorder::dialogShown(HWND hwnd, const DialogTemplate& tmpl) {
  std::lock_guard lk(mutex_);
  dialogs_.push_back(Dialog{hwnd, tmpl});
}

void UiRecorder::cursorChanged(uint32_t cursorId) {
  std::lock_guard lk(mutex_);
  cursors_.push_back(cursorId);
}

void UiRecorder::clipboardChanged(const std::u16string& text) {
  std::lock_guard lk(mutex_);
  clipboard_.push_back(text);
}

// ---- exit recorder ----
ExitRecorder::ExitRecorder() { setExitHook(&ExitRecorder::hook, this); }
ExitRecorder::~ExitRecorder() { setExitHook(nullptr, nullptr); }

std::vector<int> ExitRecorder::codes() const {
  std::lock_guard lk(mutex_);
  return codes_;
}

// A static function has no object of its own; tag is the this pointer the constructor registered.
void ExitRecorder::hook(int code, void* tag) {
  auto* self = static_cast<ExitRecorder*>(tag);
  std::lock_guard lk(self->mutex_);
  self->codes_.push_back(code);
}

}  // namespace vxwin
