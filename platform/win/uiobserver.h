// What the browser mirror watches. Observers are called on the thread that made the change (mostly the
// UI thread; message boxes and file dialogs also from workers), after the change and never while the
// layer holds a lock, so an observer may call back into the layer. An observer must be thread-safe and
// must not block for long.
#pragma once

#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"

#include <string>

namespace vxwin {

class UiObserver {
 public:
  virtual ~UiObserver() = default;
  virtual void windowCreated(const WindowInfo&) {}
  // Moved, resized, shown or hidden, enabled or disabled, retitled, re-parented, re-stacked.
  virtual void windowChanged(const WindowInfo&) {}
  virtual void windowDestroyed(HWND) {}
  virtual void dialogShown(HWND, const DialogTemplate&) {}
  // The box waits for answerMessageBox (unless a test responder answered it already).
  virtual void messageBoxShown(const MessageBoxInfo&) {}
  virtual void messageBoxClosed(uint64_t id, int answer) {}
  // The dialog waits for answerFileDialog (unless a test responder answered it already).
  virtual void fileDialogShown(const FileDialogInfo&) {}
  virtual void fileDialogClosed(uint64_t id, bool ok) {}
  virtual void windowPainted(HWND, const PaintRecord&) {}
  virtual void windowInvalidated(HWND) {}
  virtual void cursorChanged(uint32_t cursorId) {}
  virtual void clipboardChanged(const std::u16string& text) {}
};

void addObserver(UiObserver* observer);
void removeObserver(UiObserver* observer);  // after it returns the observer is not called any more

}  // namespace vxwin
