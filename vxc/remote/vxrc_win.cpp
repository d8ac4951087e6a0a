#include "vxc/remote/vxrc_win.h"

#include "common/MAC.h"
#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/process.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/remote/vxrc_password.h"
#include "vxc/terminals/logRouting.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <openssl/crypto.h>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSource = "vxrc_win";
constexpr char16_t kDisplayClass[] = u"RARodoveVXRC";
constexpr char16_t kQueueClass[] = u"VXRCSessionQueue";
constexpr char16_t kCaption[] = u"Varnex";
// How long a viewer may take to go after its session ended before it is killed.
constexpr int kViewerGraceMs = 3000;
// How often a waiting reader looks whether its session was ended.
constexpr int kReaderPollMs = 100;
constexpr int kEnded = -1;

struct viewerSession {
  MAC mac;
  std::uint64_t generation = 0;
  std::uint32_t ip = 0;
  terminal* owner = nullptr;  // an identity for the UI thread; the reader never touches it
  int toViewer = -1;          // the UI thread's
  int fromViewer = -1;        // the reader's
  vxproc::Child viewer;       // reaped by the reader
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::thread reader;
  HWND display = nullptr;
};

struct viewerEvent {
  MAC mac;
  std::uint64_t generation = 0;
  int code = 0;
  std::string text;
};

// All of these belong to the UI thread. The tables are never destroyed: a console that ends by exit() with a
// session still running must not destroy a reader thread that is still joinable.
struct sessionTables {
  std::vector<std::unique_ptr<viewerSession>> live;
  std::vector<std::unique_ptr<viewerSession>> ending;
  std::deque<viewerEvent> pending;
};
sessionTables& tables() {
  static sessionTables* const t = new sessionTables;
  return *t;
}
bool g_handling = false;
terminal* g_handled = nullptr;  // the terminal whose message runs; cleared when that terminal goes
HWND g_queueWindow = nullptr;
std::uint64_t g_lastGeneration = 0;

void drainPending();

// ---------------------------------------------------------------- the reader thread

// 1: all bytes are in; 0: the viewer's output ended or failed; -1: the session was ended meanwhile.
int readExact(viewerSession& s, void* out, std::size_t size) {
  char* p = static_cast<char*>(out);
  for (std::size_t got = 0; got < size;) {
    if (s.stop) return -1;
    const long n = vxproc::readSome(s.fromViewer, p + got, size - got, kReaderPollMs);
    if (n == -2) continue;
    if (n <= 0) return 0;
    got += std::size_t(n);
  }
  return 1;
}

void post(viewerEvent e) {
  // A console without its main window is shutting down and ends every session itself.
  vxwin::postTask(vxapp::mainWindow(), [e = std::move(e)]() mutable {
    tables().pending.push_back(std::move(e));
    drainPending();
  });
}

void readerBody(viewerSession* s) {
  for (;;) {
    std::uint8_t code = 0;
    if (readExact(*s, &code, 1) <= 0) break;
    const int signedCode = static_cast<std::int8_t>(code);
    if (signedCode == 1) {
      std::uint8_t length = 0;
      if (readExact(*s, &length, 1) <= 0) break;
      // A text of length 0 is a read that gives no byte: the same as a closed pipe.
      if (length == 0) break;
      std::string text(length, '\0');
      if (readExact(*s, text.data(), length) <= 0) break;
      post({s->mac, s->generation, 1, std::move(text)});
    } else if (signedCode >= 2 && signedCode <= 4) {
      post({s->mac, s->generation, signedCode, {}});
    }
  }
  if (!s->stop) post({s->mac, s->generation, kEnded, {}});
  vxproc::closeFd(s->fromViewer);
  s->fromViewer = -1;
  vxproc::Result r;
  vxproc::wait(s->viewer, kViewerGraceMs, r);
  if (r.timedOut) vxcLog("vxrc: the viewer did not end with its session and was stopped.");
  s->done = true;
}

// ---------------------------------------------------------------- sessions on the UI thread

viewerSession* liveOf(const terminal* t) {
  for (auto& s : tables().live)
    if (s->owner == t && s->mac == t->mac) return s.get();
  return nullptr;
}

viewerSession* liveByEvent(const viewerEvent& e) {
  for (auto& s : tables().live)
    if (s->generation == e.generation && s->mac == e.mac) return s.get();
  return nullptr;
}

void collectEnded() {
  for (auto it = tables().ending.begin(); it != tables().ending.end();) {
    if ((*it)->done) {
      if ((*it)->reader.joinable()) (*it)->reader.join();
      it = tables().ending.erase(it);
    } else {
      ++it;
    }
  }
}

// Ends the session: its pipe end closed, its reader told to stop, its display window gone. The viewer closes when
// it reads the end of its input; the reader reaps it.
void endSession(viewerSession* s, bool sendEnd) {
  for (auto it = tables().live.begin(); it != tables().live.end(); ++it) {
    if (it->get() != s) continue;
    if (sendEnd) {
      const char end = 0;
      vxproc::writeAll(s->toViewer, &end, 1);
    }
    vxproc::closeFd(s->toViewer);
    s->toViewer = -1;
    s->stop = true;
    if (s->display) vxwin::destroyWindow(s->display);
    s->display = nullptr;
    tables().ending.push_back(std::move(*it));
    tables().live.erase(it);
    break;
  }
  collectEnded();
}

bool stillThere(const terminal* t) { return !g_handling || g_handled == t; }

vxwin::LRESULT queueWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_TIMER) {
    vxwin::killTimer(hwnd, 1);
    drainPending();
    return 0;
  }
  if (msg == vxwin::WM_DESTROY && g_queueWindow == hwnd) g_queueWindow = nullptr;
  return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
}

void retryLater() {
  if (!g_queueWindow) {
    vxwin::WindowClass wc;
    wc.name = kQueueClass;
    wc.proc = queueWndProc;
    vxwin::registerClass(wc);
    vxwin::CreateParams p;
    p.className = kQueueClass;
    p.style = vxwin::WS_POPUP;
    p.x = p.y = 0;
    p.width = p.height = 1;
    g_queueWindow = vxwin::createWindow(p);
  }
  if (g_queueWindow) vxwin::setTimer(g_queueWindow, 1, 100);
}

vxwin::LRESULT displayWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_CLOSE) {
    // Closing the viewer's display ends its session.
    for (auto& s : tables().live)
      if (s->display == hwnd) {
        vxrc_close(s->owner);
        return 0;
      }
    vxwin::destroyWindow(hwnd);
    return 0;
  }
  return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
}

std::u16string displayTitle(std::uint32_t ip) { return u"VXRC " + ipToWideText(ip) + u" Display 1"; }

// The viewer's display: this console's stand-in for the window the viewer shows once the terminal took the
// password. It is what the shell's "close the viewer windows" reaches, and its close box ends the session.
void showDisplay(viewerSession* s) {
  if (s->display) return;
  vxwin::WindowClass wc;
  wc.name = kDisplayClass;
  wc.proc = displayWndProc;
  vxwin::registerClass(wc);
  vxwin::CreateParams p;
  p.className = kDisplayClass;
  p.title = displayTitle(s->ip);
  p.style = vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX;
  vxwin::Rect main;
  vxwin::getWindowRect(vxapp::mainWindow(), &main);
  p.width = 360;
  p.height = 80;
  p.x = main.right - p.width - 20;
  p.y = main.top + 40;
  p.parent = vxapp::mainWindow();
  s->display = vxwin::createWindow(p);
  if (s->display) vxwin::showWindow(s->display, vxwin::SW_SHOWNORMAL);
}

void postTerminalText(const MAC& mac, const std::string& text) {
  auto* record = static_cast<std::uint8_t*>(vxMalloc(text.size() + 8));
  if (!record) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  record[0] = 2;
  mac.bytes(record + 1);
  std::memcpy(record + 7, text.data(), text.size());
  record[7 + text.size()] = 0;
  logging_onRecord(record);  // routes and frees it
}

intptr_t waitDialogProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_INITDIALOG) {
    vxwin::setTimer(hwnd, 1, vxwin::UINT(lParam));
    return 1;
  }
  if (msg == vxwin::WM_TIMER) {
    vxwin::killTimer(hwnd, 1);
    vxwin::endDialog(hwnd, 0);
    return 1;
  }
  return 0;
}

// The terminal took no new password for 10 seconds after a wrong one: the rest of the wait, in a box of its own.
void showWaitDialog(std::uint32_t ms) {
  vxwin::DialogTemplate tmpl;
  tmpl.resourceId = 110;
  tmpl.caption = u"Внимание";
  tmpl.width = 230;
  tmpl.height = 75;
  tmpl.centredOnScreen = true;
  tmpl.fontFace = u"Microsoft Sans Serif";
  tmpl.fontPoints = 8;
  tmpl.items.push_back({u"Пожалуйста, подождите 10 секунд после неправильного ввода пароля...", 57, 17, 110, 38, true});
  vxwin::dialogBox(tmpl, vxapp::mainWindow(), waitDialogProc, vxwin::LPARAM(ms));
}

void wrongPassword(terminal* t) {
  const std::uint32_t time = vxwin::tickCount();
  OPENSSL_cleanse(t->remotePassword, sizeof t->remotePassword);
  const int answer = vxwin::messageBox(
      vxapp::mainWindow(),
      u"Указан неверный пароль для удаленного управления терминалом.\nПо умолчанию пароль VXRC совпадает с паролем "
      u"на Setup и HTTPS, указанным в DHCP, или при создании загрузочной microSD/USB, или в меню Setup на "
      u"терминале.\nВведите пароль заново.",
      kCaption, vxwin::MB_OKCANCEL);
  if (!stillThere(t)) return;
  if (answer != vxwin::IDOK) {
    vxrc_close(t);
    return;
  }
  const std::u16string path = vxrc_passwordFilePath(t);
  if (vxfs::exists(path)) vxfs::removeFile(path);
  if (!vxrc_askPassword(t, time)) {
    if (stillThere(t)) vxrc_close(t);
    return;
  }
  if (!liveOf(t)) vxrc_start(t);
}

void handleEvent(const viewerEvent& e) {
  viewerSession* s = liveByEvent(e);
  if (!s) return;  // a message of an ended session
  terminal* t = s->owner;
  g_handled = t;
  switch (e.code) {
    case kEnded: endSession(s, false); break;
    case 1: postTerminalText(s->mac, e.text); break;
    case 2: vxrc_sendPassword(t); break;
    case 3:
      showDisplay(s);
      if (t->remotePassword[0]) vxrc_savePassword(t);
      break;
    case 4: wrongPassword(t); break;
    default: break;
  }
}

// Runs the waiting messages in order, one at a time; while a dialog is open (the main window disabled) or a
// message's box is still up, they wait.
void drainPending() {
  while (!tables().pending.empty()) {
    if (g_handling || !vxwin::isWindowEnabled(vxapp::mainWindow())) {
      retryLater();
      return;
    }
    const viewerEvent e = std::move(tables().pending.front());
    tables().pending.pop_front();
    g_handling = true;
    handleEvent(e);
    g_handling = false;
    g_handled = nullptr;
  }
  collectEnded();
}

}  // namespace

// ---------------------------------------------------------------- sessions

void vxrc_install() {
  setTerminalGoneHook(vxrc_terminalGone);
  setRemoteControlLink(vxrc_restartCurrent);
}

void vxrc_restartCurrent() {
  if (!currentTerminal) return;
  vxrc_close(currentTerminal);
  vxrc_start(currentTerminal);
}

void vxrc_start(terminal* t) {
  vxrc_install();
  if (!t) return;
  if (t->ip == 0 || t->ip == 0xFFFFFFFFu) {
    vxwin::messageBox(vxapp::mainWindow(), u"Не указан корректный IP терминала.", kCaption, vxwin::MB_OK);
    return;
  }
  if (liveOf(t)) {
    if (HWND display = vxwin::findWindow(kDisplayClass, displayTitle(t->ip))) {
      vxwin::showWindow(display, vxwin::SW_SHOWNORMAL);
      vxwin::setWindowPos(display, vxwin::HWND_TOP, 0, 0, 0, 0, vxwin::SWP_NOMOVE | vxwin::SWP_NOSIZE);
    }
    return;
  }
  collectEnded();
  // Only the program of the bin folder: one planted in the current folder or on the search path would be
  // handed the password hash.
  vxproc::Request how;
  how.program = vxfs::nativePath(fileio::folder(fileio::bin) + u"vxrc");
  char dotted[16];
  ipToText(dotted, t->ip);
  how.args = {"-w", std::to_string(static_cast<std::int64_t>(vxwin::windowId(vxapp::mainWindow()))), dotted};
  how.workDir = vxfs::nativePath(fileio::folder(fileio::bin).str());
  how.talk = true;

  auto s = std::make_unique<viewerSession>();
  s->mac = t->mac;
  s->ip = t->ip;
  s->owner = t;
  s->generation = ++g_lastGeneration;
  int error = 0;
  if (!vxproc::start(how, s->viewer, &error)) {
    vxcLogError(kSource, 439);
    return;
  }
  s->toViewer = s->viewer.inputFd;
  s->fromViewer = s->viewer.outputFd;
  s->viewer.inputFd = s->viewer.outputFd = -1;
  viewerSession* raw = s.get();
  try {
    s->reader = std::thread(readerBody, raw);
  } catch (...) {
    vxcLogError(kSource, 418);
    // Nobody will read: the viewer gets the end of its input and is reaped here.
    vxproc::closeFd(s->toViewer);
    vxproc::closeFd(s->fromViewer);
    vxproc::Result r;
    vxproc::wait(s->viewer, kViewerGraceMs, r);
    return;
  }
  tables().live.push_back(std::move(s));
}

void vxrc_close(terminal* t) {
  if (!t) return;
  if (viewerSession* s = liveOf(t)) endSession(s, true);
}

void vxrc_terminalGone(terminal* t) {
  if (!t) return;
  if (g_handled == t) g_handled = nullptr;
  vxrc_close(t);
  OPENSSL_cleanse(t->remotePassword, sizeof t->remotePassword);
}

void vxrc_shutdown() {
  while (!tables().live.empty()) endSession(tables().live.front().get(), true);
  tables().pending.clear();
  for (auto& s : tables().ending)
    if (s->reader.joinable()) s->reader.join();
  tables().ending.clear();
  if (g_queueWindow) vxwin::destroyWindow(g_queueWindow);
}

std::size_t vxrc_runningSessions() { return tables().live.size(); }

bool vxrc_waitForEndedViewers(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    vxwin::pumpMessages();
    collectEnded();
    if (tables().ending.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool vxrc_sendPassword(terminal* t) {
  if (!vxrc_havePassword(t)) {
    if (!stillThere(t)) return false;
    if (viewerSession* s = liveOf(t)) endSession(s, true);
    return false;
  }
  if (!stillThere(t)) return false;
  viewerSession* s = liveOf(t);
  if (!s) {
    // Getting the password ended the session (a window was shown): a new viewer asks again and gets it.
    vxrc_start(t);
    return false;
  }
  char message[34];
  message[0] = '*';
  std::memcpy(message + 1, t->remotePassword, 33);
  const bool written = vxproc::writeAll(s->toViewer, message, sizeof message);
  OPENSSL_cleanse(message, sizeof message);
  if (!written) {
    vxwin::messageBox(vxapp::mainWindow(), u"Failed to write 2 child", kCaption, vxwin::MB_OK);
    if (viewerSession* again = liveOf(t)) endSession(again, false);
    return false;
  }
  return true;
}

bool vxrc_havePassword(terminal* t) {
  if (t->remotePassword[0]) return true;
  if (vxrc_loadPassword(t)) return true;
  if (!stillThere(t)) return false;
  return vxrc_askPassword(t, -1);
}

bool vxrc_askPassword(terminal* t, std::int64_t time) {
  vxrc_close(t);
  char password[33];
  const bool given = VXRCPasswordDialog(password);
  if (!given || !stillThere(t)) {
    OPENSSL_cleanse(password, sizeof password);
    return false;
  }
  std::memcpy(t->remotePassword, password, 33);
  OPENSSL_cleanse(password, sizeof password);
  if (time < 0) return true;
  const std::uint32_t elapsed = vxwin::tickCount() - static_cast<std::uint32_t>(time);
  if (elapsed >= 11000) return true;
  showWaitDialog(11000 - elapsed);
  return true;
}

// ---------------------------------------------------------------- stored passwords

std::u16string vxrc_passwordFilePath(const terminal* t) {
  char16_t dotted[18];
  t->mac.toDottedText(dotted);
  return fileio::folder(fileio::keys) + dotted + u".vxrcpassword";
}

bool vxrc_unlockMasterKey(terminal* t) {
  if (masterKeyIsSet()) return true;
  vxrc_close(t);
  return vxrc_requireMasterPassword(true);
}

bool vxrc_loadPassword(terminal* t) {
  const std::u16string path = vxrc_passwordFilePath(t);
  int fd = -1;
  if (!openKeysFileForRead(&fd, path)) return false;
  if (fd < 0) {
    vxcLogError(kSource, 60);
    return false;
  }
  std::uint8_t file[256] = {};
  std::size_t size = 0;
  for (long n; size < sizeof file && (n = vxfs::read(fd, file + size, sizeof file - size)) > 0;) size += std::size_t(n);
  vxfs::close(fd);
  if (size == 0) {
    vxfs::removeFile(path);
    return false;
  }
  if (size != 48 && size != 49) return false;
  const std::uint8_t type = size == 48 ? '1' : file[0];
  const std::uint8_t* cipher = size == 48 ? file : file + 1;
  std::uint8_t key[16];
  if (type == '0') {
    if (!aesKeyMaterial(key)) return false;
  } else if (type == '1') {
    if (!vxrc_unlockMasterKey(t) || !stillThere(t)) return false;
    std::memcpy(key, vxrcStore().masterKey, 16);
  } else {
    // A file of no known type holds no password the console could hand on.
    return false;
  }
  std::uint8_t plain[kAesOutputSize] = {};
  std::int32_t length = 48;
  const bool deciphered = aesDecrypt(key, cipher, plain, &length);
  OPENSSL_cleanse(key, sizeof key);
  if (deciphered) std::memcpy(t->remotePassword, plain, 33);
  OPENSSL_cleanse(plain, sizeof plain);
  OPENSSL_cleanse(file, sizeof file);
  return deciphered;
}

void vxrc_savePassword(terminal* t) {
  loadVxrcSaveSettings();
  const vxrcStoreState& settings = vxrcStore();
  if (!settings.VXRC_savePasswords) return;
  const bool underMaster = settings.VXRC_saveType == 1;
  if (underMaster && (!vxrc_requireMasterPassword(false) || !stillThere(t))) return;
  std::uint8_t key[16];
  if (underMaster) {
    std::memcpy(key, vxrcStore().masterKey, 16);
  } else if (!aesKeyMaterial(key)) {
    return;
  }
  std::uint8_t cipher[kAesOutputSize];
  std::int32_t length = 32;
  const bool enciphered = aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(t->remotePassword), cipher, &length);
  OPENSSL_cleanse(key, sizeof key);
  if (!enciphered) return;
  if (length <= 0) {
    vxcLogError(kSource, 218);
    return;
  }
  int fd = -1;
  const std::u16string path = vxrc_passwordFilePath(t);
  if (!openKeysFileForWrite(&fd, path)) return;
  if (fd < 0) {
    vxcLogError(kSource, 226);
    return;
  }
  const char type = underMaster ? '1' : '0';
  // The new file replaces the old one only when whole: a failed write keeps the password stored before.
  const bool written = vxfs::write(fd, &type, 1) == 1 && vxfs::write(fd, cipher, std::size_t(length)) == length;
  if (!vxfs::close(fd, written) || !written) vxcLogError(kSource, __LINE__);
}
