// Message boxes, the dialog of a resource template, and the open and save file dialogs.
//
// Each of them is callable from any thread. On a thread with a message queue the call waits in a nested
// loop that keeps every window of the thread served; on a worker thread it simply blocks until answered.
// While it is open its owner is disabled. A quit ends it (with its dismiss answer) and is posted again.
//
// Who answers: a responder installed by a test (see "responders" below) answers at once; otherwise the
// observers (the browser mirror, uiobserver.h) show it and answer through answerMessageBox / answerFileDialog.
// With neither, nobody could ever answer: a box is written to stderr and takes its default answer, a file
// dialog is cancelled.
#pragma once

#include "platform/win/msgwin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxwin {

// ---- message boxes ----
inline constexpr UINT MB_OK = 0x00000000, MB_OKCANCEL = 0x00000001, MB_ABORTRETRYIGNORE = 0x00000002,
                      MB_YESNOCANCEL = 0x00000003, MB_YESNO = 0x00000004, MB_RETRYCANCEL = 0x00000005,
                      MB_CANCELTRYCONTINUE = 0x00000006, MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010, MB_ICONERROR = 0x00000010, MB_ICONSTOP = 0x00000010,
                      MB_ICONQUESTION = 0x00000020, MB_ICONEXCLAMATION = 0x00000030, MB_ICONWARNING = 0x00000030,
                      MB_ICONASTERISK = 0x00000040, MB_ICONINFORMATION = 0x00000040, MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000, MB_DEFBUTTON2 = 0x00000100, MB_DEFBUTTON3 = 0x00000200,
                      MB_DEFBUTTON4 = 0x00000300, MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000, MB_SYSTEMMODAL = 0x00001000, MB_TASKMODAL = 0x00002000,
                      MB_SETFOREGROUND = 0x00010000, MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
                     IDTRYAGAIN = 10, IDCONTINUE = 11;

// The answers a box with these flags can give, in button order.
std::vector<int> messageBoxButtons(UINT flags);
// The answer of the default button (MB_DEFBUTTONn, the first when out of range).
int messageBoxDefaultAnswer(UINT flags);
// The answer when the box is closed without a button (Esc, the close box, a quit): Cancel where there is
// one, otherwise OK, No, Abort — in that order of preference.
int messageBoxDismissAnswer(UINT flags);

struct MessageBoxInfo {
  uint64_t id = 0;  // unique within the run; the mirror answers by it
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT flags = 0;
  uint32_t threadId = 0;  // the thread that waits for the answer
};

// Returns the answer (IDOK...). Text and caption of the narrow form are UTF-8.
int messageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags);
int messageBoxA(HWND owner, std::string_view text, std::string_view caption, UINT flags);

// From any thread (the mirror's HTTP thread). False when no such box is open or the answer is not one of
// its buttons.
bool answerMessageBox(uint64_t id, int answer);
std::vector<MessageBoxInfo> openMessageBoxes();

// ---- the dialog of a resource template ----
// A small fixed window: a caption, a size in dialog units and static texts. Dialog units are converted
// with the base units of the platform's 8-point dialog font (x * 6 / 4, y * 13 / 8 pixels).
struct DialogItem {
  std::u16string text;
  int32_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  bool centred = false;
};
struct DialogTemplate {
  uint32_t resourceId = 0;
  std::u16string caption;
  int32_t width = 0, height = 0;  // dialog units
  bool centredOnScreen = true;
  bool buttons = false;  // false: no buttons and no system menu
  std::u16string fontFace;
  int32_t fontPoints = 8;
  std::vector<DialogItem> items;
};
// Answers true when it handled the message; WM_INITDIALOG's answer decides nothing here.
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);
inline constexpr char16_t kDialogClassName[] = u"#32770";

// Creates the dialog window (owned by owner, which is disabled meanwhile), sends WM_INITDIALOG with
// initParam and runs a nested loop until endDialog. Messages the procedure does not handle: Esc and the
// close box become WM_COMMAND IDCANCEL, Enter WM_COMMAND IDOK. Returns the endDialog result; -1 when the
// window cannot be made; 0 when a quit ended it (the quit is posted again).
intptr_t dialogBox(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM initParam);
bool endDialog(HWND dialog, intptr_t result);

// ---- open and save file dialogs ----
inline constexpr uint32_t OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004,
                          OFN_NOCHANGEDIR = 0x00000008, OFN_ALLOWMULTISELECT = 0x00000200,
                          OFN_PATHMUSTEXIST = 0x00000800, OFN_FILEMUSTEXIST = 0x00001000, OFN_CREATEPROMPT = 0x00002000,
                          OFN_EXPLORER = 0x00080000;

struct FileFilter {
  std::u16string description;  // "Text file (*.txt)"
  std::u16string pattern;      // "*.txt"
};
struct FileDialogRequest {
  HWND owner = nullptr;
  std::vector<FileFilter> filters;
  uint32_t filterIndex = 1;  // 1-based, as the platform counts
  std::u16string initialFolder;
  std::u16string fileName;    // seeds the name field
  size_t maxPathChars = 260;  // a longer answer is refused
  std::u16string title;
  uint32_t flags = 0;  // OFN_*
  std::u16string defaultExtension;
};
struct FileDialogInfo {
  uint64_t id = 0;
  bool save = false;
  FileDialogRequest request;
  uint32_t threadId = 0;
};

// True with *chosen set to the full path when the user picked a file; false on cancel (chosen untouched).
// A save dialog with OFN_OVERWRITEPROMPT asks before it lets an existing file be chosen (confirmReplace);
// No leaves the dialog open in the folder and with the name of that file.
bool openFileDialog(const FileDialogRequest& request, std::u16string* chosen);
bool saveFileDialog(const FileDialogRequest& request, std::u16string* chosen);
// The overwrite question over the request's owner: "<path> уже существует.\nЗаменить его?", captioned with the
// dialog's title, Yes and No (No the default). True when the user chose Yes.
bool confirmReplace(const FileDialogRequest& request, std::u16string_view path);

// From any thread. An answer with ok that breaks the request's rules (empty, longer than maxPathChars,
// a folder that does not exist with OFN_PATHMUSTEXIST, a missing file with OFN_FILEMUSTEXIST on an open
// dialog) is refused with false and the dialog stays open. Paths use '\' or '/' as separators.
bool answerFileDialog(uint64_t id, bool ok, std::u16string_view path);
std::vector<FileDialogInfo> openFileDialogs();

// ---- responders ----
// What a test plugs in to answer boxes and dialogs at once (tests/support/msgdoubles.h has scripted ones).
class MessageBoxResponder {
 public:
  virtual ~MessageBoxResponder() = default;
  // An answer closes the box at once; nullopt leaves it open for answerMessageBox or a quit.
  virtual std::optional<int> respond(const MessageBoxInfo& box) = 0;
  // Every box asked, whoever answered it in the end.
  virtual void closed(uint64_t id, int answer) {}
};
void setMessageBoxResponder(MessageBoxResponder* responder);  // null: none

struct FileDialogAnswer {
  bool ok = false;
  std::u16string path;
};
class FileDialogResponder {
 public:
  virtual ~FileDialogResponder() = default;
  virtual std::optional<FileDialogAnswer> respond(const FileDialogInfo& dialog) = 0;
  virtual void closed(uint64_t id, bool ok, const std::u16string& chosen) {}
};
void setFileDialogResponder(FileDialogResponder* responder);  // null: none

}  // namespace vxwin
