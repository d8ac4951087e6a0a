#include "vxc/shell/mainWindow.h"

#include "common/MAC.h"
#include "common/aes_encrypt.h"
#include "common/bindIPsList.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/listViewSettings.h"
#include "common/netInterfaces.h"
#include "common/serversLog.h"
#include "common/staleTemporaries.h"
#include "common/terminalID.h"
#include "common/textCompare.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/files.h"
#include "platform/win/mailslot.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/media/USBwizard.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pageElements.h"
#include "vxc/remote/vxrc_win.h"
#include "vxc/shell/addressRequest.h"
#include "vxc/shell/consoleEnding.h"
#include "vxc/shell/instanceMailslot.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainInput.h"
#include "vxc/shell/mainPage.h"
#include "vxc/shell/wizard_config.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/terminals/logSession.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/terminals/vxcu.h"
#include "vxc/utilities/utilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char* kSource = "win32";
constexpr char16_t kMainClass[] = u"RARodoveMain";
constexpr char16_t kCritical[] = u"Критическая ошибка";
constexpr const char* kRodoveKey = "Software\\Varnex\\RARodove";

enum timerId : std::uintptr_t { timerDrives = 1, timerCaption = 7, timerOnline = 11, timerAccessTimes = 13 };

bool refuseCreation = false;
// What asked for the main window's end, carried with the quit so that the loop's END line names it.
std::string closeCause;

// The mirror listens on 127.0.0.1 (HKLM "ConsolePort", 8779 by default) or, when HKLM "ConsoleSocket" is
// set, on that Unix socket; it serves the skin and documentation folders and shows every window of this thread.
vxview::MirrorServerConfig mirrorConfig() {
  vxview::MirrorServerConfig config;
  config.port = int(getInstallDword("ConsolePort", 8779));
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) == reg::ok) {
    char16_t socket[512] = {};
    std::uint32_t size = sizeof socket - 2, type = 0;
    if (reg::queryValue(k, std::string_view("ConsoleSocket"), &type, socket, &size) == reg::ok && type == reg::sz &&
        socket[0])
      config.unixSocket = vxutf::toUtf8(socket);
    reg::closeKey(k);
  }
  config.resourceDir = vxfs::nativePath(std::u16string(fileio::folder(fileio::skin)));
  config.docsDir = vxfs::nativePath(std::u16string(fileio::folder(fileio::docs)));
  return config;
}

void handleTimer(std::uintptr_t id) {
  switch (id) {
    case timerDrives: fillUsbDiskList(); break;
    case timerCaption: updateVersionCaption(); break;
    case timerOnline:
      if (console().consoleMode == terminalsMode && uiListSettings.showOnline) terminals_list::refreshAll();
      break;
    case timerAccessTimes:
      if (console().consoleMode == terminalsMode) terminals_list::refreshAccessTimes();
      break;
    default: break;
  }
}

void onCreate(HWND hwnd) {
  HTMLayoutSetCallback(hwnd, mainNotifyCallback, nullptr);
  vxapp::setMainWindow(hwnd);
  HTMLayoutSetOption(hwnd, HTMLAYOUT_SMOOTH_SCROLL, 0);
  loadMainDocument();
  buildMainPage();
  HTMLayoutWindowAttachEventHandler(hwnd, mainEventProc, nullptr,
                                    HANDLE_MOUSE | HANDLE_KEY | HANDLE_SCROLL | HANDLE_TIMER | HANDLE_BEHAVIOR_EVENT);
  serversLog::start();
  vxcu_start();
  updateVersionCaption();
  vxwin::setTimer(hwnd, timerDrives, 1000);
  vxwin::setTimer(hwnd, timerCaption, 5000);
  vxwin::setTimer(hwnd, timerOnline, 60000);
  vxwin::setTimer(hwnd, timerAccessTimes, 3600000);
}

vxwin::LRESULT onPrivateMessage(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  switch (msg) {
    case vxapp::msgListenerDied:
      vxcLogAt("END", kSource, __LINE__, "The console ends: the log pipe server died (\"Умер поток Listener.\").");
      vxwin::messageBox(hwnd, u"Умер поток Listener.", kCritical, vxwin::MB_OK);
      vxwin::postQuitMessage(0, "the log pipe server died");
      return 1;
    case vxapp::msgLogRecord:
      // Records belong to the logging window; one that reached this window is dropped.
      vxcLogError(kSource, 560);
      vxFree(reinterpret_cast<void*>(lParam));
      return 1;
    case vxapp::msgTemplateDropped: updateTemplateListAfterDrop(); return 1;
    case vxapp::msgConnectionDropped: syncScreensFromPage(); return 1;
    case vxapp::msgScreenListDropped: refreshScreens(); return 1;
    case vxapp::msgRebuildTemplateList: buildTerminalTemplateList(); return 1;
    case vxapp::msgConnectionDropRefused: buildScreensArea(console().editingMonitor2); return 1;
    case vxapp::msgDeleteTemplateFile:
      deleteTemplateFile(droppedElement);
      droppedElement = htmlayout::dom::element();
      return 1;
    case vxapp::msgDeleteConnectionFile:
      deleteConnectionFile(droppedElement);
      droppedElement = htmlayout::dom::element();
      return 1;
    case vxapp::msgLogSessionEnded: logging_onSessionEnded(reinterpret_cast<std::uint8_t*>(lParam)); return 1;
    case vxapp::msgTerminalSeen: {
      auto* mac = reinterpret_cast<std::uint8_t*>(lParam);
      if (!mac) {
        vxcLogError(kSource, 600);
        return 1;
      }
      onTerminalSeen(mac);
      vxFree(mac);
      return 1;
    }
    case vxapp::msgEnd:
      // Another console asked this one to close: at once, no save question, no geometry.
      vxcLogAt("END", kSource, __LINE__, "The console ends at once: another console asked it to close.");
      vxwin::exitProcess(0);
      return 1;
    default: return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  }
}

// What the user did that closed a window, or that the console dropped because its window changed under it.
void logUserInput(const std::string& line) { vxcLogAt("INPUT", "view", __LINE__, "%s", line.c_str()); }

// The editor's view of the current terminal's reported facts and DHCP part, after they were read again.
void showCurrentTerminalFacts() {
  refreshTerminalDhcpPane();
  syncVersionSelect();
}

}  // namespace

void refuseMainWindowCreationForTests(bool refuse) { refuseCreation = refuse; }

// ---------------------------------------------------------------- the window procedure

namespace {

// A close is refused while the main window takes no input (a dialog, a box or a long work such as the boot CD
// image's tool waits in a loop nested in its handler: destroyed under it, the console would end mid-work), and
// when the close box was given meanwhile but reached the console only after.
bool mainWindowMayClose(HWND hwnd) {
  if (!vxwin::isWindowEnabled(hwnd) || vxwin::inputMadeWhileDisabled(hwnd) || busyWork::inputNow()) {
    vxcLog("The main window's close is refused: it was asked for while the console was busy.");
    return false;
  }
  return true;
}

}  // namespace

vxwin::LRESULT mainWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (!hwnd) return 0;
  bool handled = false;
  const intptr_t r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  switch (msg) {
    case vxwin::WM_CREATE:
      if (refuseCreation) return -1;
      onCreate(hwnd);
      return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
    case vxwin::WM_DESTROY:
      vxcLogAt("END", kSource, __LINE__, "The console ends: its main window is destroyed.");
      vxapp::setMainWindow(nullptr);
      vxwin::postQuitMessage(0, closeCause.empty() ? "its main window was destroyed" : closeCause);
      return 0;
    case vxwin::WM_CLOSE:
      if (!mainWindowMayClose(hwnd)) return 0;
      if (!askSaveTerminalChanges()) return 0;
      closeCause = vxwin::inputMadeAt() ? "the user closed the main window" : "the main window was asked to close";
      if (const std::string by = vxview::BrowserMirror::describeServedInput(); !by.empty())
        vxcLogAt("END", kSource, __LINE__, "The main window is closed by %s.", by.c_str());
      else vxcLogAt("END", kSource, __LINE__, "The main window is closed.");
      saveMainWindowPosition();
      vxwin::destroyWindow(hwnd);
      return 0;
    case vxwin::WM_ERASEBKGND: return 1;
    case vxwin::WM_TIMER: handleTimer(wParam); return 0;
    default:
      if (msg >= vxwin::WM_APP && msg <= vxwin::WM_APP + 14) return onPrivateMessage(hwnd, msg, wParam, lParam);
      return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- terminal seen and the caption

terminal* onTerminalSeen(const std::uint8_t bytes[6]) {
  const MAC mac(bytes);
  terminal* t = uiTerminals::findByMAC(mac);
  bool isNew = false;
  if (!t) {
    t = new (std::nothrow) terminal(mac);
    if (!t) {
      vxcLogError(kSource, 640);
      return nullptr;
    }
    if (!uiTerminals::add(t)) {
      // The table is full (1024 terminals): the object would belong to nobody.
      delete t;
      return nullptr;
    }
    isNew = true;
  }
  t->terminalID::load();
  // The pane's unsaved edits live in the terminal's options in memory; the files would take them back.
  if (!dhcpPaneKeepsEdits(t)) t->terminalDHCP::load();
  t->setOnlineTicks(3);
  if (console().consoleMode != terminalsMode || !basic_terminal::passesFilter(t, uiListSettings.filterColumn)) return t;
  if (isNew) {
    terminals_list::insertItem(t);
  } else {
    terminals_list::updateTerminal(t);
    if (t == currentTerminal) showCurrentTerminalFacts();
  }
  return t;
}

std::u16string versionCaptionText() {
  const consoleState& s = console();
  if (!s.rdpTerminalVersion[0]) return {};
  std::u16string out = u"Varnex v.";
  for (const char* p = s.rdpTerminalVersion; *p; ++p) out += char16_t(static_cast<unsigned char>(*p));
  char16_t dotted[18];
  out += u" on ";
  out += MAC::toWideText(dotted, u'.', s.rdpTerminalMac);
  return out;
}

void updateVersionCaption() {
  consoleState& s = console();
  std::uint8_t oldMac[6];
  std::memcpy(oldMac, s.rdpTerminalMac, 6);
  char oldVersion[16];
  std::memcpy(oldVersion, s.rdpTerminalVersion, 16);
  oldVersion[15] = 0;
  wizardConfig_check();
  if (std::memcmp(oldMac, s.rdpTerminalMac, 6) == 0 && strEqualNoCase(oldVersion, s.rdpTerminalVersion)) return;
  if (!vxapp::mainWindow()) {
    vxcLogError(kSource, 700);
    return;
  }
  htmlayout::dom::element caption = mainRoot().find_first("b#ver_caption");
  if (!caption) {
    vxcLogError(kSource, 706);
    return;
  }
  caption.set_text(versionCaptionText());
  caption.update(false);
}

// ---------------------------------------------------------------- start-up and shutdown

std::uint16_t MyRegisterClass() {
  vxwin::WindowClass wc;
  wc.name = kMainClass;
  wc.proc = mainWndProc;
  wc.style = vxwin::CS_HREDRAW | vxwin::CS_VREDRAW | vxwin::CS_DBLCLKS;
  return vxwin::registerClass(wc);
}

bool InitInstance(int showCommand, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  vxwin::CreateParams p;
  p.className = kMainClass;
  p.title = u"Varnex Zuzove";
  p.style = vxwin::WS_OVERLAPPEDWINDOW | vxwin::WS_CLIPCHILDREN | vxwin::WS_CLIPSIBLINGS;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  HWND hwnd = vxwin::createWindow(p);
  if (!hwnd) return false;
  vxapp::setMainWindow(hwnd);
  vxwin::showWindow(hwnd, showCommand);
  vxwin::updateWindow(hwnd);
  return true;
}

void saveMainWindowPosition() {
  vxwin::Rect r;
  vxwin::getWindowRect(vxapp::mainWindow(), &r);
  reg::Key k = reg::invalidKey;
  int error = reg::createKey(reg::hkcu, std::string_view(kRodoveKey), &k);
  const std::int32_t values[5] = {r.left, r.top, r.right - r.left, console().terminalsWidth, r.bottom - r.top};
  const char* names[5] = {"posX", "posY", "width", "terminalswidth", "height"};
  for (int i = 0; i < 5 && error == reg::ok; ++i)
    error = reg::setValue(k, std::string_view(names[i]), reg::dword, &values[i], 4);
  reg::closeKey(k);
  // Kept at the end of every run without the user asking: a failure is for the log.
  if (error != reg::ok)
    vxcLogAt("ERROR", kSource, __LINE__, "The main window's place is not kept: %s could not be written (%d).",
             reg::hivePath(reg::hkcu).c_str(), error);
}

void closeVxrcWindows() {
  // The viewer windows are this process's windows here; each is asked to close once.
  for (HWND viewer : vxwin::findWindows(u"RARodoveVXRC")) vxwin::postMessage(viewer, vxwin::WM_CLOSE, 0, 0);
}

mainGeometry readMainGeometry() {
  mainGeometry g;
  std::int32_t terminalsWidth = 300;
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hkcu, std::string_view(kRodoveKey), reg::query, &k) == reg::ok) {
    std::int32_t* targets[5] = {&g.x, &g.y, &g.width, &g.height, &terminalsWidth};
    const char* names[5] = {"posX", "posY", "width", "height", "terminalswidth"};
    for (int i = 0; i < 5; ++i) {
      std::int32_t value = 0;
      std::uint32_t size = 4;
      if (reg::queryValue(k, std::string_view(names[i]), nullptr, &value, &size) == reg::ok && size == 4)
        *targets[i] = value;
    }
    // A key that cannot be closed changes nothing of what was read: say so and go on.
    if (reg::closeKey(k) != reg::ok) vxcLogError(kSource, 480);
  }
  console().terminalsWidth = terminalsWidth;
  if (g.width < 1200) g.width = 1200;
  if (g.height < 950) g.height = 950;
  win_moveToNearestMonitor(&g.x, &g.y, g.width, g.height);
  return g;
}

std::optional<int> terminalMessageBoxes::respond(const vxwin::MessageBoxInfo& box) {
  // Once the main window is there (its creation already asks), the mirror shows the box.
  if (vxapp::mainWindow()) return std::nullopt;
  const std::string caption = vxutf::toUtf8(box.caption), text = vxutf::toUtf8(box.text);
  const std::vector<int> buttons = vxwin::messageBoxButtons(box.flags);
  if (!vxproc::inputIsTerminal() || buttons.size() < 2) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return vxwin::messageBoxDefaultAnswer(box.flags);
  }
  static const std::pair<int, const char*> names[] = {
      {vxwin::IDOK, "OK"},       {vxwin::IDCANCEL, "Cancel"},      {vxwin::IDABORT, "Abort"},
      {vxwin::IDRETRY, "Retry"}, {vxwin::IDIGNORE, "Ignore"},      {vxwin::IDYES, "Yes"},
      {vxwin::IDNO, "No"},       {vxwin::IDTRYAGAIN, "Try again"}, {vxwin::IDCONTINUE, "Continue"}};
  for (;;) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    for (std::size_t i = 0; i < buttons.size(); ++i)
      for (const auto& [id, name] : names)
        if (id == buttons[i]) std::fprintf(stderr, "  %zu) %s\n", i + 1, name);
    std::fprintf(stderr, "> ");
    std::string line;
    if (!std::getline(std::cin, line)) return vxwin::messageBoxDismissAnswer(box.flags);
    const unsigned long choice = std::strtoul(line.c_str(), nullptr, 10);
    if (choice >= 1 && choice <= buttons.size()) return buttons[choice - 1];
  }
}

namespace {

// The start-up box of an installation that cannot be read, with the hive file and its line that stopped it;
// the box is all there is to tell it, since the log's folder comes from the hive.
std::u16string installationFaultText() {
  std::string text = "Varnex установлена некорректно.";
  for (reg::Key root : {reg::hklm, reg::hkcu}) {
    const reg::HiveFault fault = reg::lastReadFault(root);
    if (!fault.failed) continue;
    text += "\nФайл реестра " + fault.path + " не читается: ";
    if (fault.error != 0) {
      text += std::strerror(fault.error);
    } else if (fault.parse.line == 0) {
      text += "в нём нет строки \"Windows Registry Editor Version 5.00\"";
    } else {
      // A long line is cut where a character begins, so the text stays whole UTF-8.
      std::string line = fault.parse.text;
      if (line.size() > 160) {
        std::size_t cut = 160;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut) + "…";
      }
      text += "строка " + std::to_string(fault.parse.line) + ": " + line;
    }
  }
  return vxutf::fromUtf8(text);
}

int runConsole(const consoleStartOptions& options) {
  vxproc::ignoreSigpipe();
  if (options.boxesBeforeWindow) vxwin::setMessageBoxResponder(options.boxesBeforeWindow);
  auto windowBoxes = [&] {
    if (options.boxesBeforeWindow) vxwin::setMessageBoxResponder(nullptr);
  };

  if (!fileio::init()) {
    vxwin::messageBox(nullptr, installationFaultText(), kCritical, vxwin::MB_OK);
    return 1;
  }
  if (options.watchSignals) watchEndingSignals();
  win_loadSupportAddress();
  vxrc_install();
  setCurrentTerminalReloadedHook(showCurrentTerminalFacts);
  aesLoadSettings();
  netInterfaces::init();
  bindIPsList::load();
  resetInterfaceSockets();

  // Another console that runs on this server holds the mirror's port: it is asked to go first.
  if (!instance_createMailslot() && !instance_askRunningInstance()) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: another console runs on this server and stays.");
    return 0;
  }
  if (!instance_startListener()) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: the single-instance listener cannot start.");
    instance_closeMailslot();
    return 1;
  }

  vxview::BrowserMirror mirror;
  vxview::BrowserMirror::setInputLog(logUserInput);
  if (!mirror.start(mirrorConfig())) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: the browser mirror cannot start.");
    vxwin::messageBox(nullptr, u"Невозможно запустить конфигуратор.", kCritical, vxwin::MB_OK);
    instance_stopListener();
    instance_closeMailslot();
    return 0;
  }
  if (options.announceUrl) options.announceUrl(mirror.server().url());
  addressRequest_start([&mirror] { return mirror.server().newAddress(); });

  const mainGeometry g = readMainGeometry();
  uiListSettings.load();
  // Only now: a console that ran before has gone (the single-instance guard), so no temporary file is its.
  removeStaleTemporariesAtStart();
  loadEverything();
  installServiceBackend();

  int code = 0;
  if (!LoggingRegisterClass()) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: LoggingRegisterClass failed.");
    vxwin::messageBox(nullptr, u"LoggingRegisterClass failed.", kCritical, vxwin::MB_OK);
    code = 2;
  } else if (!MyRegisterClass()) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: MyRegisterClass failed.");
    vxwin::messageBox(nullptr, u"MyRegisterClass failed.", kCritical, vxwin::MB_OK);
    code = 2;
  } else if (!InitInstance(vxwin::SW_SHOWDEFAULT, g.x, g.y, g.width, g.height)) {
    vxcLogAt("END", kSource, __LINE__, "The console ends: InitInstance failed.");
    vxwin::messageBox(nullptr, u"InitInstance failed.", kCritical, vxwin::MB_OK);
    code = 3;
  } else {
    windowBoxes();
    closeCause.clear();
    code = vxwin::runMessageLoop();
    const std::string cause = vxwin::takenQuitCause();
    vxcLogAt("END", kSource, __LINE__, "The message loop took WM_QUIT (%d): %s.", code,
             cause.empty() ? "its poster named no cause" : cause.c_str());
  }

  addressRequest_stop();
  instance_stopListener();
  instance_closeMailslot();
  closeVxrcWindows();
  vxrc_shutdown();
  serversLog::stop();
  removeServiceBackend();
  mirror.stop();
  windowBoxes();
  return code;
}

}  // namespace

int vxcMain(const consoleStartOptions& options) {
  const int code = runConsole(options);
  vxcLogAt("END", kSource, __LINE__, "The console ends with exit code %d.", code);
  return code;
}
