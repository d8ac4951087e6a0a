#include "platform/win/msgbox.h"

#include "platform/win/msgcore.h"
#include "platform/win/uiobserver.h"
#include "platform/win/utf.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace vxwin {

namespace {

using vxutf::fromUtf8;
using vxutf::toUtf8;

// Nobody could ever answer: say so where an operator sees it.
void reportUnpresented(const char* what, std::u16string_view caption, std::u16string_view text) {
  std::fprintf(stderr, "vxc: %s without a display: [%s] %s\n", what, toUtf8(caption).c_str(), toUtf8(text).c_str());
}

// Waits until done() is true: in a nested loop on a thread with a queue, blocked on cv otherwise.
// False when a quit ended the wait (the quit is posted again by the loop).
bool waitFor(std::mutex& m, std::condition_variable& cv, const std::function<bool()>& done) {
  if (detail::threadHasQueue()) {
    return runModalLoop([&] {
      std::lock_guard lk(m);
      return !done();
    });
  }
  std::unique_lock lk(m);
  cv.wait(lk, done);
  return true;
}

// ---- what waits for an answer from elsewhere ----
// One open box or file dialog: the first answer wins, from whichever thread it comes.
template <class Info, class Answer>
struct Open {
  Info info;
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<Answer> answer;

  bool settle(Answer a) {
    std::lock_guard lk(mutex);
    if (answer) return false;
    answer = std::move(a);
    cv.notify_all();
    return true;
  }
  // Waits for an answer again (a file dialog whose choice the user took back).
  void reopen() {
    std::lock_guard lk(mutex);
    answer.reset();
  }
  // Waits for the answer; a quit that ends the wait settles it with `dismissed` unless an answer came first.
  Answer await(const Answer& dismissed) {
    if (!waitFor(mutex, cv, [&] { return answer.has_value(); })) settle(dismissed);
    std::lock_guard lk(mutex);
    return *answer;
  }
};

// The open ones, so that the mirror can answer them by id and show them again after a reconnect.
template <class Item>
class OpenTable {
 public:
  void add(const std::shared_ptr<Item>& item) {
    std::lock_guard lk(mutex_);
    items_[item->info.id] = item;
  }
  void remove(uint64_t id) {
    std::lock_guard lk(mutex_);
    items_.erase(id);
  }
  std::shared_ptr<Item> find(uint64_t id) {
    std::lock_guard lk(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
  }
  auto infos() {
    std::lock_guard lk(mutex_);
    std::vector<decltype(Item::info)> r;
    for (auto& [id, item] : items_) r.push_back(item->info);
    return r;
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<Item>> items_;
};

using OpenBox = Open<MessageBoxInfo, int>;
using OpenFile = Open<FileDialogInfo, FileDialogAnswer>;
OpenTable<OpenBox> g_boxes;
OpenTable<OpenFile> g_files;
std::atomic<uint64_t> g_nextId{1};
std::atomic<MessageBoxResponder*> g_boxResponder{nullptr};
std::atomic<FileDialogResponder*> g_fileResponder{nullptr};

bool validAnswer(UINT flags, int answer) {
  auto b = messageBoxButtons(flags);
  return std::find(b.begin(), b.end(), answer) != b.end();
}

// ---- file dialogs ----
std::string localPath(std::u16string_view path) {
  std::string p = toUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool folderOf(std::u16string_view path, std::string* folder) {
  std::string p = localPath(path);
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return false;
  *folder = slash == 0 ? "/" : p.substr(0, slash);
  return true;
}

// The rules a real dialog enforces before it lets the user go.
bool acceptable(const FileDialogInfo& info, std::u16string_view path) {
  const auto& r = info.request;
  if (path.empty() || path.size() > r.maxPathChars) return false;
  struct stat st {};
  // A save dialog's "file must exist" is taken as "its folder must exist": a new file is the usual answer.
  if (r.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
    std::string folder;
    if (!folderOf(path, &folder) || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  if (!info.save && (r.flags & OFN_FILEMUSTEXIST)) {
    if (stat(localPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  }
  return true;
}

std::u16string withDefaultExtension(const FileDialogRequest& r, std::u16string path) {
  if (r.defaultExtension.empty()) return path;
  auto sep = path.find_last_of(u"\\/");
  auto dot = path.find_last_of(u'.');
  if (dot != std::u16string::npos && (sep == std::u16string::npos || dot > sep)) return path;
  path += u'.';
  path += r.defaultExtension;
  return path;
}

// Whether the path names a file that is there (a folder is not replaced by a save).
bool existingFile(std::u16string_view path) {
  struct stat st {};
  return ::stat(localPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool runFileDialog(bool save, const FileDialogRequest& request, std::u16string* chosen) {
  auto d = std::make_shared<OpenFile>();
  d->info.id = g_nextId.fetch_add(1);
  d->info.save = save;
  d->info.request = request;
  d->info.threadId = currentThreadId();
  if (!isWindow(d->info.request.owner)) d->info.request.owner = nullptr;
  HWND disabled = detail::disableOwnerFor(d->info.request.owner);
  FileDialogResponder* responder = g_fileResponder.load();
  FileDialogAnswer a;
  std::u16string path;
  for (;;) {
    g_files.add(d);
    detail::forEachObserver([&](UiObserver& o) { o.fileDialogShown(d->info); });
    if (responder) {
      if (auto r = responder->respond(d->info)) d->settle(*r);
    } else if (detail::observerCount() == 0) {
      reportUnpresented(save ? "save dialog" : "open dialog", request.title, request.initialFolder);
      d->settle(FileDialogAnswer{});
    }
    a = d->await(FileDialogAnswer{});
    path = a.ok ? withDefaultExtension(request, a.path) : std::u16string();
    if (!a.ok || !save || !(request.flags & OFN_OVERWRITEPROMPT) || !existingFile(path)) break;
    // The question comes over the dialog, which takes no answer meanwhile (a page that connects now is
    // shown the question alone).
    g_files.remove(d->info.id);
    if (confirmReplace(d->info.request, path)) break;
    // No: the dialog stays, in the folder and with the name the user chose.
    d->reopen();
    std::u16string_view folder = path;
    const size_t slash = folder.find_last_of(u"\\/");
    d->info.request.initialFolder = slash == std::u16string_view::npos ? u""
                                                                       : std::u16string(folder.substr(0, slash + 1));
    d->info.request.fileName = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  }
  g_files.remove(d->info.id);
  if (disabled) enableWindow(disabled, true);
  detail::forEachObserver([&](UiObserver& o) { o.fileDialogClosed(d->info.id, a.ok); });
  if (responder && g_fileResponder.load() == responder) responder->closed(d->info.id, a.ok, path);
  if (a.ok && chosen) *chosen = path;
  return a.ok;
}

// ---- the dialog of a template ----
struct DialogState {
  DialogTemplate tmpl;
  DLGPROC proc = nullptr;
  std::atomic<bool> ended{false};
  std::atomic<intptr_t> result{0};
};

constexpr char kDialogProp[] = "vx.dialog";

LRESULT dialogWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CreateStruct*>(lParam);
    setProp(h, kDialogProp, cs->createParam);
    return 0;
  }
  auto* st = static_cast<DialogState*>(getProp(h, kDialogProp));
  if (!st) return defWindowProc(h, msg, wParam, lParam);
  if (st->proc && st->proc(h, msg, wParam, lParam)) return 1;
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) sendMessage(h, WM_COMMAND, IDCANCEL, 0);
      if (wParam == VK_RETURN) sendMessage(h, WM_COMMAND, IDOK, 0);
      return 0;
    case WM_CLOSE: sendMessage(h, WM_COMMAND, IDCANCEL, 0); return 0;
    case WM_NCDESTROY: removeProp(h, kDialogProp); return 0;
    default: return defWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace

// ---- message boxes ----
std::vector<int> messageBoxButtons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}

int messageBoxDefaultAnswer(UINT flags) {
  auto b = messageBoxButtons(flags);
  size_t index = (flags & MB_DEFMASK) >> 8;
  return index < b.size() ? b[index] : b[0];
}

int messageBoxDismissAnswer(UINT flags) {
  auto b = messageBoxButtons(flags);
  for (int preferred : {IDCANCEL, IDOK, IDNO, IDABORT})
    if (std::find(b.begin(), b.end(), preferred) != b.end()) return preferred;
  return b[0];
}

int messageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags) {
  auto box = std::make_shared<OpenBox>();
  box->info.id = g_nextId.fetch_add(1);
  // An owner that is gone is no reason to lose the message.
  box->info.owner = isWindow(owner) ? owner : nullptr;
  box->info.text = text;
  box->info.caption = caption;
  box->info.flags = flags;
  box->info.threadId = currentThreadId();
  g_boxes.add(box);
  HWND disabled = detail::disableOwnerFor(box->info.owner);
  detail::forEachObserver([&](UiObserver& o) { o.messageBoxShown(box->info); });
  MessageBoxResponder* responder = g_boxResponder.load();
  if (responder) {
    if (auto a = responder->respond(box->info))
      box->settle(validAnswer(flags, *a) ? *a : messageBoxDismissAnswer(flags));
  } else if (detail::observerCount() == 0) {
    reportUnpresented("message box", caption, text);
    box->settle(messageBoxDefaultAnswer(flags));
  }
  const int answer = box->await(messageBoxDismissAnswer(flags));
  g_boxes.remove(box->info.id);
  if (disabled) enableWindow(disabled, true);
  detail::forEachObserver([&](UiObserver& o) { o.messageBoxClosed(box->info.id, answer); });
  if (responder && g_boxResponder.load() == responder) responder->closed(box->info.id, answer);
  return answer;
}

int messageBoxA(HWND owner, std::string_view text, std::string_view caption, UINT flags) {
  return messageBox(owner, fromUtf8(text), fromUtf8(caption), flags);
}

bool answerMessageBox(uint64_t id, int answer) {
  auto box = g_boxes.find(id);
  if (!box || !validAnswer(box->info.flags, answer) || !box->settle(answer)) {
    setLastError(box ? ERROR_INVALID_PARAMETER : ERROR_NOT_FOUND);
    return false;
  }
  detail::wakeThread(box->info.threadId);
  return true;
}

std::vector<MessageBoxInfo> openMessageBoxes() { return g_boxes.infos(); }

void setMessageBoxResponder(MessageBoxResponder* responder) { g_boxResponder.store(responder); }
void setFileDialogResponder(FileDialogResponder* responder) { g_fileResponder.store(responder); }

// ---- file dialogs ----
bool confirmReplace(const FileDialogRequest& request, std::u16string_view path) {
  std::u16string text(path);
  text += u" уже существует.\nЗаменить его?";
  const std::u16string caption = request.title.empty() ? u"Сохранить как" : request.title;
  return messageBox(request.owner, text, caption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

bool openFileDialog(const FileDialogRequest& request, std::u16string* chosen) {
  return runFileDialog(false, request, chosen);
}

bool saveFileDialog(const FileDialogRequest& request, std::u16string* chosen) {
  return runFileDialog(true, request, chosen);
}

bool answerFileDialog(uint64_t id, bool ok, std::u16string_view path) {
  auto d = g_files.find(id);
  if (!d || (ok && !acceptable(d->info, path)) ||
      !d->settle(ok ? FileDialogAnswer{true, std::u16string(path)} : FileDialogAnswer{})) {
    setLastError(d ? ERROR_INVALID_PARAMETER : ERROR_NOT_FOUND);
    return false;
  }
  detail::wakeThread(d->info.threadId);
  return true;
}

std::vector<FileDialogInfo> openFileDialogs() { return g_files.infos(); }

// ---- the dialog of a template ----
intptr_t dialogBox(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM initParam) {
  static std::once_flag once;
  std::call_once(once, [] { registerClass(WindowClass{kDialogClassName, dialogWndProc, 0}); });
  auto st = std::make_unique<DialogState>();
  st->tmpl = tmpl;
  st->proc = proc;
  if (!isWindow(owner)) owner = nullptr;
  const int32_t width = tmpl.width * 6 / 4, height = tmpl.height * 13 / 8;
  Rect around = monitorRect();
  if (!tmpl.centredOnScreen && owner) getWindowRect(owner, &around);
  CreateParams p;
  p.className = kDialogClassName;
  p.title = tmpl.caption;
  p.style = WS_POPUP | WS_CAPTION | WS_DLGFRAME | (tmpl.buttons ? WS_SYSMENU : 0);
  p.x = around.left + (around.width() - width) / 2;
  p.y = around.top + (around.height() - height) / 2;
  p.width = width;
  p.height = height;
  p.parent = owner;
  p.createParam = st.get();
  HWND h = createWindow(p);
  if (!h) return -1;
  detail::forEachObserver([&](UiObserver& o) { o.dialogShown(h, st->tmpl); });
  HWND disabled = detail::disableOwnerFor(owner);
  showWindow(h, SW_SHOWNORMAL);
  sendMessage(h, WM_INITDIALOG, 0, initParam);
  runModalLoop([&] { return !st->ended.load() && isWindow(h); });
  intptr_t result = st->ended.load() ? st->result.load() : 0;
  // The owner first, so that it is the one to take the activation back.
  if (disabled) enableWindow(disabled, true);
  if (isWindow(h)) destroyWindow(h);
  return result;
}

bool endDialog(HWND dialog, intptr_t result) {
  auto* st = static_cast<DialogState*>(getProp(dialog, kDialogProp));
  if (!st) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  st->result.store(result);
  st->ended.store(true);
  showWindow(dialog, SW_HIDE);
  detail::wakeThread(getWindowThreadId(dialog));
  return true;
}

}  // namespace vxwin
