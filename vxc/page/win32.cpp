// Page element helpers. Each finds the window's page root, then the first element matching a selector,
// acts on it, and releases both references on every path.
#include "vxc/page/win32.h"

#include <cerrno>
#include <cstdio>

#include "common/fileio.h"
#include "common/mm_file.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/view/mirror.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "common/ui_list_settings.h"
#include "vxc/editor/DHCP_optionsDialog.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/DHCP_IPDialog.h"
#include "vxc/shell/addFindTerminal.h"
#include "vxc/shell/copyToDialog.h"
#include "vxc/model/terminal.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/terminals/logSession.h"
#include "vxc/terminals/logging.h"
#include "vxc/shell/pendingShell.h"
#include "vxc/media/USBwizard.h"
#include "vxc/editor/ui_options.h"
#include "vxc/editor/ui_save.h"
#include "vxc/remote/vxrc_win.h"
#include "vxc/page/ui.h"
#include "vxc/utilities/utilities.h"

namespace {

// Connects the console's pages to the program: it reads and changes page elements, opens and
// places dialog windows, serves the files a page asks for, and turns clicks and selections into
// actions. Requests of the page engine arrive in mainNotifyCallback, element events in
// mainEventProc, which passes behavior events through mainOnBehaviorEvent to the button, menu,
// popup and row handlers. Those handlers look up the element's id in tables and share console(),
// currentTerminal and uiListSettings. Changes to the list settings collect while the
// menu_terminals popup is open and reach the terminal list when it closes.
constexpr const char* kSource = "win32";

// The root and the first matching element, each held for the scope; reports with the caller's lines.
class PageElement {
 public:
  // Construction does all the lookup, so a caller has only to test get(). When the root is missing
  // the search is skipped, and one of the two line numbers is reported, never both. A null
  // selector is searched as an empty one.
  PageElement(HWND hwnd, const char* selector, int noRootLine, int noElementLine) {
    if (HTMLayoutGetRootElement(hwnd, &root_) != HLDOM_OK || !root_) {
      // The call may have failed after writing to root_, so it is cleared here; the destructor
      // releases whatever is not null.
      root_ = nullptr;
      vxcLogError(kSource, noRootLine);
      return;
    }
    // The engine's lookup hands out the handle without a reference, so it is counted here and
    // again for the found element below; the destructor gives both back.
    HTMLayout_UseElement(root_);
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(
        root_, selector ? selector : "",
        [](HELEMENT he, void* param) {
          *static_cast<HELEMENT*>(param) = he;
          // Returning true stops the enumeration, which makes the first match the result.
          // Returning false would let later matches overwrite it.
          return true;
        },
        &found);
    if (!found) {
      vxcLogError(kSource, noElementLine);
      return;
    }
    // found is moved to element_ only after its reference is taken, so the destructor cannot
    // release an element that was never counted.
    HTMLayout_UseElement(found);
    element_ = found;
  }
  ~PageElement() {
    if (element_) HTMLayout_UnuseElement(element_);
    if (root_) HTMLayout_UnuseElement(root_);
  }
  PageElement(const PageElement&) = delete;
  PageElement& operator=(const PageElement&) = delete;

  HELEMENT get() const { return element_; }

 private:
  HELEMENT root_ = nullptr;
  HELEMENT element_ = nullptr;
};

// The array reference fixes the size at 64, which the callback relies on: it receives only a bare
// pointer. A text of 70 units is copied as 63 units with the 0 at index 63; an empty one puts the
// 0 at index 0.
bool readText(char16_t (&out)[64], const char* selector, HWND hwnd) {
  PageElement e(hwnd, selector, 122, 125);
  if (!e.get()) return false;
  HTMLayoutGetElementInnerText16(
      e.get(),
      [](const HLCHAR* text, unsigned length, void* param) {
        char16_t* dst = static_cast<char16_t*>(param);
        unsigned n = length < 63 ? length : 63;
        for (unsigned i = 0; i < n; ++i) dst[i] = text[i];
        dst[n] = 0;
      },
      out);
  return true;
}

}  // namespace

bool getInputText(char16_t (&out)[64], const char* selector, HWND hwnd) { return readText(out, selector, hwnd); }

bool win_getTftpPrefix(char (&out)[128]) {
  // The input holds at most 63 units, so 127 bytes always suffice.
  char16_t text[64];
  if (!readText(text, "input#tftpPrefix", vxapp::mainWindow())) return false;
  // The whole text is checked before anything is written to out, which is what keeps the caller's
  // buffer unchanged on refusal.
  for (const char16_t* p = text; *p; ++p)
    if (*p > 0x7F) {
      vxcLogError(kSource, 128);
      return false;
    }
  wideToNarrowN(out, 128, text);
  return true;
}

bool win_getInputIP(std::uint32_t* out, const char* selector) {
  char16_t text[64];
  if (!getInputText(text, selector, vxapp::mainWindow())) {
    vxcLogError(kSource, 134);
    return false;
  }
  // Parsing goes into a local first, so *out changes only on success. A null out is allowed and
  // turns the call into a mere check of the input. A missing element is reported twice, by
  // PageElement and by this method.
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text, &address, nullptr)) {  // the whole text, nothing after the fourth number
    vxcLogError(kSource, 135);
    return false;
  }
  if (out) *out = address;
  return true;
}

// The whole class attribute is replaced, not extended, so cls has to name every class the element
// is to keep. Null clears it to an empty text.
bool win_setElementClass(const char* selector, const char16_t* cls) {
  PageElement e(vxapp::mainWindow(), selector, 74, 77);
  if (!e.get()) return false;
  return HTMLayoutSetAttributeByName(e.get(), "class", cls ? cls : u"") == HLDOM_OK;
}

bool win_setElementState(const char* selector, unsigned bitsToSet, unsigned bitsToClear) {
  PageElement e(vxapp::mainWindow(), selector, 109, 112);
  if (!e.get()) return false;
  return HTMLayoutSetElementState(e.get(), bitsToSet, bitsToClear, true) == HLDOM_OK;
}

bool win_isInterfacesListChecked() {
  PageElement e(vxapp::mainWindow(), "button#radioInterfacesList", 98, 101);
  if (!e.get()) return false;
  unsigned state = 0;
  HTMLayoutGetElementState(e.get(), &state);
  return (state & STATE_CHECKED) != 0;
}

// ---------------------------------------------------------------- dialog windows

namespace {
// win_savePosition and win_restorePosition both build on this key and on positionValueName; a
// change to either one loses the places stored so far.
constexpr const char* kRodoveKey = "Software\\Varnex\\RARodove";

// A value name of at most 63 characters: the dialog's name cut to 63, the suffix as far as room is left.
std::string positionValueName(const char* name, const char* suffix) {
  // Dialog names of up to 57 characters keep every suffix whole, since the longest suffix,
  // "height", has 6 and 57 + 6 = 63. Longer names lose the end of the suffix.
  std::string out(name ? name : "");
  if (out.size() > 63) out.resize(63);
  out += suffix;
  if (out.size() > 63) out.resize(63);
  return out;
}

// Holds the default until win_loadSupportAddress accepts a registry value. win_supportAddress
// returns a reference to this very string, so a caller that keeps the reference sees a later
// change.
std::string g_supportAddress = "support@varnex.example";
}  // namespace

bool win_registerClass(vxwin::WNDPROC proc, const char16_t* className) {
  vxwin::WindowClass wc;
  wc.name = className ? className : u"";
  wc.proc = proc;
  wc.style = vxwin::CS_HREDRAW | vxwin::CS_VREDRAW;
  if (vxwin::registerClass(wc) != 0) return true;
  // The error code is read directly after the failed call, before another call can replace it.
  if (vxwin::lastError() == vxwin::ERROR_CLASS_ALREADY_EXISTS) return true;
  win_internalErrorBox("win32", 190, "win_registerClass");
  return true;
}

// The pointer is kept for the whole loop, so the variable it points to must outlive the call. The
// main window is disabled here but not enabled again; that is the job of win_closeDialog, which a
// dialog therefore uses to end itself.
void win_modalLoop(HWND* dialog) {
  if (!dialog) return;
  vxwin::showWindow(*dialog, vxwin::SW_SHOWNORMAL);
  vxwin::enableWindow(vxapp::mainWindow(), false);
  vxwin::updateWindow(*dialog);
  // The variable is read anew before every message: the dialog ends the loop by destroying its window or
  // by clearing the variable. A quit ends it too and is posted again so that the main loop ends as well.
  vxwin::runModalLoop([dialog] { return *dialog != nullptr && vxwin::isWindow(*dialog); });
}

void win_closeDialog(HWND dialog) {
  // The main window is enabled first, so that it gets the activation back when the dialog goes.
  vxwin::enableWindow(vxapp::mainWindow(), true);
  vxwin::destroyWindow(dialog);
}

// Stores the size instead of the right and bottom edges: a window from (100, 50) to (500, 350) is
// saved as 100, 50, 400, 300. Nothing is stored when the key cannot be created, and a value that
// fails to be written does not hold up the others.
void win_savePosition(HWND dialog, const char* name) {
  vxwin::Rect r;
  vxwin::getWindowRect(dialog, &r);
  reg::Key k = reg::invalidKey;
  if (reg::createKey(reg::hkcu, std::string_view(kRodoveKey), &k) != reg::ok) return;
  // The signed values are written as their raw 32 bits, so the negative coordinates of a monitor
  // left of or above the primary one come back unchanged in win_restorePosition.
  const std::int32_t values[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  const char* suffixes[4] = {"posX", "posY", "width", "height"};
  for (int i = 0; i < 4; ++i)
    reg::setValue(k, std::string_view(positionValueName(name, suffixes[i])), reg::dword, &values[i], 4);
  reg::closeKey(k);
}

// Only the position is changed, the size never. With one monitor of 1920 by 1080 at (0, 0), a
// place at x 3000, y 100 with size 400 by 300 has its centre at (3200, 250), so it moves to (0,
// 0). A false result means either that the centre is on a monitor or that no monitor data could be
// read; x and y are then untouched.
bool win_moveToNearestMonitor(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height) {
  const std::int64_t cx = std::int64_t(*x) + std::int64_t(width) / 2;
  const std::int64_t cy = std::int64_t(*y) + std::int64_t(height) / 2;
  auto clamp32 = [](std::int64_t v) { return std::int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
  // A centre outside the 32-bit range was changed by clamping, so the clamped point says nothing
  // about the real one. It counts as off every monitor and goes straight to the nearest-monitor
  // search. For example, x = 2147483647 with width 100 gives 2147483697, which does not fit.
  const bool fits = cx == clamp32(cx) && cy == clamp32(cy);
  const vxwin::Point centre{clamp32(cx), clamp32(cy)};
  if (fits && vxwin::monitorFromPoint(centre, vxwin::MONITOR_DEFAULTTONULL)) return false;
  vxwin::MonitorInfo info;
  if (!vxwin::getMonitorInfo(vxwin::monitorFromPoint(centre, vxwin::MONITOR_DEFAULTTONEAREST), &info)) return false;
  *x = info.monitor.left;
  *y = info.monitor.top;
  return true;
}

void win_restorePosition(const char* name, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                         std::int32_t* height) {
  reg::Key k = reg::invalidKey;
  // When nothing has ever been saved the caller's defaults stay as they are, and the monitor rule
  // is not applied to them.
  if (reg::openKey(reg::hkcu, std::string_view(kRodoveKey), reg::query, &k) != reg::ok) return;
  std::int32_t* targets[4] = {x, y, width, height};
  const char* suffixes[4] = {"posX", "posY", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    // Each value is read into a local and copied only when the read succeeds with exactly 4 bytes.
    // A missing value or one of another size thus leaves that one default in place while the
    // others are still restored.
    std::int32_t value = 0;
    std::uint32_t size = 4;
    if (reg::queryValue(k, std::string_view(positionValueName(name, suffixes[i])), nullptr, &value, &size) == reg::ok &&
        size == 4)
      *targets[i] = value;
  }
  if (reg::closeKey(k) != reg::ok) {
    vxcLogError(kSource, 260);
    return;
  }
  // Runs last because the centre depends on all four values, stored or default. Without it a
  // dialog saved on a monitor that has since been unplugged would open out of sight.
  win_moveToNearestMonitor(x, y, *width, *height);
}

void win_internalErrorBox(const char* file, int line, const char* function) {
  // Taken before anything else, because the calls below could overwrite the error that the box is
  // meant to show.
  const std::uint32_t error = vxwin::lastError();
  char text[1024];
  // snprintf cuts the text at 1023 characters and still ends it with 0, so long file or function
  // names shorten the message but cannot overrun the buffer.
  std::snprintf(text, sizeof text,
                "INTERNAL ERROR\nFile: %s\nLine: %d\nFunction: %s\nError: %u\nPlease, report this information to "
                "Varnex tech support: %s.\nWe recommend you to press \"Cancel\" and restart application.",
                file ? file : "", line, function ? function : "", error, g_supportAddress.c_str());
  HWND owner = vxapp::mainWindow();
  // The error can come before the main window exists or after it is gone; the box is then shown
  // without an owner.
  if (!vxwin::isWindow(owner)) owner = nullptr;
  int answer = vxwin::messageBoxA(owner, text, "INTERNAL ERROR", vxwin::MB_RETRYCANCEL | vxwin::MB_ICONERROR);
  // Tests for Retry and not for Cancel, so every other answer ends the program too. Code after a
  // call to this method runs only after Retry.
  if (answer != vxwin::IDRETRY) vxwin::exitProcess(0);
}

void win_loadSupportAddress() {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return;
  char16_t buffer[128] = {};
  // Two bytes of the zeroed buffer are held back: at most 254 bytes, or 127 units, are read and
  // the last unit stays 0. The loop below therefore finds an end even when the stored text has no
  // terminator.
  std::uint32_t size = sizeof buffer - 2, type = 0;
  int r = reg::queryValue(k, std::string_view("SupportEmail"), &type, buffer, &size);
  reg::closeKey(k);
  // A missing value is the normal case and keeps the default silently. Other failures, such as a
  // wrong type or a text too long for the buffer, go on to the report below.
  if (r == reg::errFileNotFound) return;
  std::string address;
  bool good = r == reg::ok && type == reg::sz;
  for (const char16_t* p = buffer; good && *p; ++p) {
    // An address is shown in boxes and mails: printable ASCII only, nothing that could break a line.
    if (*p <= u' ' || *p > u'~') good = false;
    address += char(*p);
  }
  if (!good || address.empty() || address.find('@') == std::string::npos) {
    vxcLogAt("ERROR", kSource, 320, "SupportEmail is not an e-mail address; the default is used.");
    return;
  }
  // Assigned only after every check has passed, so a refused value never replaces the default in
  // part.
  g_supportAddress = address;
}

const std::string& win_supportAddress() { return g_supportAddress; }

// ---------------------------------------------------------------- the notification callback

namespace {

bool contains(const std::u16string& s, const char16_t* part) { return s.find(part) != std::u16string::npos; }

}  // namespace

// Web addresses are tried first and must start with the lower-case scheme. A documentation address
// is compared without case, cut behind the folder and given forward slashes, so "guide\start.html"
// below the folder is asked for as "guide/start.html". If the mirror cannot open that page, the
// call ends in the same refusal as an unknown address.
bool win_shellOpen(const std::u16string& uri) {
  const std::string text = vxutf::toUtf8(uri);
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) return vxview::BrowserMirror::openUrl(text);
  // A help page: "file://" + the documentation folder + the page; the mirror serves that folder itself.
  const std::u16string docs = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs));
  if (wcsStartsWithNoCase(uri.c_str(), docs.c_str())) {
    std::u16string page = uri.substr(docs.size());
    for (char16_t& c : page)
      if (c == u'\\') c = u'/';
    if (vxview::BrowserMirror::openDocsPage(vxutf::toUtf8(page))) return true;
  }
  vxcLog("Refused to open %s.", text.c_str());
  return false;
}

int loadResourceData(HWND, const char16_t* uri) {
  if (!uri || !*uri) return LOAD_DISCARD;
  const std::u16string text(uri);
  if (text.rfind(u"res:", 0) != 0) return LOAD_OK;
  // The program has no resources a page could name (icons and dialog templates are not pages); a name
  // that would not fit the platform's 260-unit buffer is refused.
  if (text.size() - 4 >= 260) {
    vxcLogError(kSource, 420);
    return LOAD_DISCARD;
  }
  return LOAD_OK;
}

// The order of the tests decides what an address is: resource names first, then help anchors and
// web pages, then remote sessions, and what is left is a file. Pages are opened through
// win_shellOpen and discarded here, so they do not replace the page in the window.
int mainOnLoadData(NMHL_LOAD_DATA* rec) {
  if (!rec || !rec->uri) return LOAD_OK;
  std::u16string uri(rec->uri);
  if (contains(uri, u"res:")) return loadResourceData(rec->hdr.hwndFrom, rec->uri);
  if (!uri.empty() && uri[0] == u'#')
    uri = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs)) + u"config.html" + uri;
  if (contains(uri, u".htm") || contains(uri, u"http://") || contains(uri, u"https://")) {
    win_shellOpen(uri);
    return LOAD_DISCARD;
  }
  // The address works as a command, not as data: the current terminal's session is closed and
  // started anew. Without a selected terminal nothing happens.
  if (contains(uri, u"vxrc:")) {
    if (currentTerminal) {
      vxrc_close(currentTerminal);
      vxrc_start(currentTerminal);
    }
    return LOAD_OK;
  }
  const std::u16string path = contains(uri, u".ttf") ? fileio::folder(fileio::docs) + u"fonts\\" + uri
                                                     : skinFilePath(uri.c_str());
  mm_file file;
  if (file.open(path.c_str())) {
    // The view belongs to the open file, so the data is handed over before close(). The uri passed
    // here is the one the page asked for, not the path on disk, because the engine matches the
    // data to its request by it.
    HTMLayoutDataReady(rec->hdr.hwndFrom, uri.c_str(), file.view, file.size);
    file.close();
  } else {
    vxwin::messageBox(vxapp::mainWindow(), uri, u"File not found", vxwin::MB_OK);
  }
  return LOAD_OK;
}

intptr_t mainNotifyCallback(unsigned msg, uintptr_t, intptr_t lParam, void*) {
  if (msg != HL_NOTIFY_MSG || !lParam) return 0;
  auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
  switch (hdr->code) {
    case HLN_CREATE_CONTROL: return logview_attach(reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam));
    case HLN_LOAD_DATA: return mainOnLoadData(reinterpret_cast<NMHL_LOAD_DATA*>(lParam));
    case HLN_DESTROY_CONTROL: return logview_detach(reinterpret_cast<NMHL_DESTROY_CONTROL*>(lParam));
    case HLN_ATTACH_BEHAVIOR: {
      auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
      // A handler is attached only when one is registered under the behavior's name. Otherwise the
      // record stays as the engine filled it. elementTag carries the handler, which the static
      // element_proc gets back with each event, and elementEvents limits the events to the groups
      // the handler subscribed to.
      if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
        rec->elementProc = &htmlayout::event_handler::element_proc;
        rec->elementTag = h;
        rec->elementEvents = h->subscribed_to;
      }
      return 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------- event routing of the main page

namespace {

using htmlayout::dom::element;

std::u16string idOf(const element& e) { return e ? e.attribute("id") : std::u16string(); }

// An id of the editor that carries "M2_" while the monitor-2 workplace is shown.
std::u16string editorId(const char16_t* name) {
  return console().editingMonitor2 ? std::u16string(u"M2_") + name : std::u16string(name);
}

// The number is passed on as it is; the buttons reboot_terminal, shutdown_terminal and
// update_terminal send 0, 1 and 2. Without a selected terminal the command is dropped.
void withCurrentTerminal(int command) {
  if (currentTerminal) sendTerminalCommand(currentTerminal->ip, command);
}

// The ids here and in isColumnButton have to stay the same set: an id missing there never gets
// here, and one missing here rebuilds the menu without changing a column. The terminal list itself
// is brought up to date later, by applyListSettings.
void setColumnFromButton(const std::u16string& id, const element& button) {
  const bool on = button.get_state(STATE_CHECKED);
  ui_list_settings& s = uiListSettings;
  if (id == u"showMAC") s.setShowMAC(on);
  else if (id == u"showHost") s.setShowHost(on);
  else if (id == u"showIP") s.setShowIP(on);
  else if (id == u"showNote") s.setShowNote(on);
  else if (id == u"showLastlogin") s.setShowLastlogin(on);
  else if (id == u"showOnline") s.setShowOnline(on);
  else if (id == u"showTime") s.setShowTime(on);
  else if (id == u"showVersion") s.setShowVersion(on);
  buildColumnsMenu();
}

bool isColumnButton(const std::u16string& id) {
  for (const char16_t* name :
       {u"showMAC", u"showHost", u"showIP", u"showNote", u"showLastlogin", u"showOnline", u"showTime", u"showVersion"})
    if (id == name) return true;
  return false;
}

// Keeps the check box, the two radio buttons and the panels in step. Switching on checks
// radio_second_monitor and unchecks radio_extend_desktop; switching off does the reverse. The
// panel functions are the same ones that clicks on those radio buttons run in mainOnButtonClick.
void toggleSecondMonitor(const element& button) {
  element box = button.select_parent("div#div_btns");
  if (!box) return;
  element second = box.find_first("button#radio_second_monitor");
  element extend = box.find_first("button#radio_extend_desktop");
  if (button.get_state(STATE_CHECKED)) {
    if (second) second.set_state(STATE_CHECKED, 0);
    if (extend) extend.set_state(0, STATE_CHECKED);
    showSecondMonitorPanels();
  } else {
    if (second) second.set_state(0, STATE_CHECKED);
    if (extend) extend.set_state(STATE_CHECKED, 0);
    hideSecondMonitorPanels();
  }
}

// True means that the id was recognised, not that something was done: a click on "terminals"
// returns true even when the save question was cancelled. Ids are compared exactly, apart from the
// screen_hidden group, which is matched by its beginning.
bool mainOnButtonClick(const element& button) {
  const std::u16string id = idOf(button);
  if (id.empty()) return false;
  consoleState& s = console();
  struct plain {
    const char16_t* id;
    void (*action)();
  };
  // One row per button that needs neither the clicked element nor the save question. An action
  // that takes arguments is wrapped in a lambda without captures, since only such a lambda
  // converts to a plain function pointer.
  static const plain plainButtons[] = {
      {u"terminals_dhcp_new", addTerminalDhcpOption},
      {u"terminals_dhcp_edit", editTerminalDhcpOption},
      {u"dhcp_default", setDefaultDhcpOptions},
      {u"terminals_dhcp_remove", removeTerminalDhcpOption},
      {u"add_terminal", addTerminal},
      {u"delete_filter", clearTerminalFilter},
      {u"copyto_terminal", copyConfigToTerminals},
      {u"hide_terminal", hideTerminal},
      {u"remove_terminal", removeTerminal},
      {u"save_config", [] { saveTerminalConfig(); }},
      {u"restore_config", restoreTerminalConfig},
      {u"terminals_logStart", disableLogStartButton},
      {u"terminals_logSave", logging_saveCurrentLog},
      {u"terminals_logEnd", logging_scrollToEnd},
      {u"terminals_logClear", logging_clearCurrentLog},
      {u"save_textconfig", [] { saveTextConfig(); }},
      {u"restore_textconfig", restoreTextConfig},
      {u"WOL", sendWakeOnLan},
      {u"terminals_dhcp_unignore", markTerminalDhcpListened},
      {u"terminals_dhcp_save", [] { saveTerminalDhcpPane(); }},
      {u"terminals_dhcp_restore", [] { restoreTerminalDhcpPane(); }},
      {u"dhcp_ip", setTerminalIp},
      {u"radio_extend_desktop", hideSecondMonitorPanels},
      {u"radio_second_monitor", showSecondMonitorPanels},
      {u"apply_type", [] { saveTerminalConfig(); }},
      {u"add_option", addTerminalConfigOption},
      {u"reboot_terminal", [] { withCurrentTerminal(0); }},
      {u"shutdown_terminal", [] { withCurrentTerminal(1); }},
      {u"update_terminal", [] { withCurrentTerminal(2); }},
      {u"test_textconfig", [] { testTextConfig(true); }},
      {u"BOOT_USB", [] { USBwizardDialog(false); }},
      {u"BOOT_pi", [] { USBwizardDialog(true); }},
  };
  if (id == u"terminals") {
    // The save question first, as for "tools": the rebuild selects another terminal, and without the
    // question that selection would save or restore the wrong one.
    if (!cancelledBySaveQuestion()) {
      s.consoleMode = 0;
      buildMainPage();
    }
    return true;
  }
  if (id == u"tools") {
    if (!cancelledBySaveQuestion()) {
      s.consoleMode = 1;
      buildMainPage();
    }
    return true;
  }
  if (id == u"find_terminal") {
    if (!cancelledBySaveQuestion()) findTerminalDialog();
    return true;
  }
  for (const plain& b : plainButtons)
    if (id == b.id) {
      b.action();
      return true;
    }
  struct monitorButton {
    const char16_t* name;
    void (*action)();
  };
  static const monitorButton monitorButtons[] = {
      {u"save_screens_config", [] { saveTerminalConfig(); }},
      {u"restore_screens_config", restoreTerminalConfig},
      {u"create_config", createTerminalConfig},
      {u"add_screen", addScreen},
  };
  // The expected id depends on the workplace shown: "add_screen" matches for monitor 1, and only
  // "M2_add_screen" matches while monitor 2 is being edited.
  for (const monitorButton& b : monitorButtons)
    if (id == editorId(b.name)) {
      b.action();
      return true;
    }
  if (wcsStartsWithNoCase(id.c_str(), u"screen_hidden") || wcsStartsWithNoCase(id.c_str(), u"M2_screen_hidden")) {
    onScreenHiddenToggled(button);
    return true;
  }
  const std::pair<const char16_t*, int> shortcuts[] = {
      {u"dhcp_interfaces", 7}, {u"dhcp_ranges", 8}, {u"boot_default", 16}};
  for (const auto& [name, utility] : shortcuts)
    if (id == name) {
      // Set before the switch, because the tools page is built from currentUtility; the other way
      // round the previously shown utility would appear.
      s.currentUtility = utility;
      switchToToolsPage();
      return true;
    }
  if (isColumnButton(id)) {
    setColumnFromButton(id, button);
    return true;
  }
  if (id == u"serverTime") {
    uiListSettings.serverTime = button.get_state(STATE_CHECKED);
    logging_repaintIfDirty();
    return true;
  }
  if (id == u"check_second_monitor") {
    toggleSecondMonitor(button);
    return true;
  }
  return false;
}

// item is the menu entry that was clicked and owner the element that the event names as its
// source. The tables are tried in turn: actions without an element, then those that work on the
// owner, then those that need the entry itself.
bool mainOnMenuItemClick(const element& item, const element& owner) {
  const std::u16string id = idOf(item);
  if (id.empty()) return false;
  struct plain {
    const char16_t* id;
    void (*action)();
  };
  static const plain plainItems[] = {
      {u"terminals_options_new", addTerminalConfigOption},
      {u"terminals_options_remove", removeTerminalConfigOption},
      {u"terminals_options_edit", editTerminalConfigOption},
      {u"terminal_new", addTerminal},
      {u"terminal_copyto", copyConfigToTerminals},
      {u"terminal_hide", hideTerminal},
      {u"webinterface", openTerminalWebInterface},
      {u"terminal_reboot", [] { withCurrentTerminal(0); }},
      {u"terminal_remove", removeTerminal},
      {u"templates_source_new", newTemplateFile},
      {u"terminals_dhcp_new", addTerminalDhcpOption},
      {u"terminals_dhcp_edit", editTerminalDhcpOption},
      {u"terminals_dhcp_remove", removeTerminalDhcpOption},
      {u"mac_copy", copyMacToClipboard},
      {u"DHCPignores", markTerminalDhcpIgnored},
      {u"DHCPlistens", markTerminalDhcpListened},
  };
  for (const plain& m : plainItems)
    if (id == m.id) {
      m.action();
      return true;
    }
  if (id == u"terminal_vxrc") {
    if (currentTerminal) {
      vxrc_close(currentTerminal);
      vxrc_start(currentTerminal);
    }
    return true;
  }
  if (id == u"terminal_find") {
    if (!cancelledBySaveQuestion()) findTerminalDialog();
    return true;
  }
  // monitorPrefix tells whether the id carries "M2_" on the monitor-2 workplace. "screen_remove"
  // has the flag and is looked for as "M2_screen_remove" there, while "templates_source_edit"
  // keeps one id on both.
  struct withOwner {
    const char16_t* id;
    bool monitorPrefix;
    void (*action)(htmlayout::dom::element);
  };
  static const withOwner ownerItems[] = {
      {u"templates_source_edit", false, [](element o) { showTemplateFile(o, false); }},
      {u"templates_source_copy", false, editOrCopyTemplateFile},
      {u"connections_source_edit", true, editConnectionFile},
      {u"connections_source_copy", true, copyConnectionFile},
      {u"connectionVsCorrection_edit", true, editConnectionCorrection},
      {u"templates_target_show", false, [](element o) { showTemplateFile(o, true); }},
      {u"templates_target_delete", true, removeTemplateFromTerminal},
      {u"connectionVsCorrection_delete", true, removeConnectionFromScreen},
      {u"templates_source_remove", false, removeTemplateSource},
      {u"connections_source_remove", true, removeConnectionSource},
      {u"screen_remove", true, removeScreen},
      {u"connectionVsCorrection_new", true, addManualConnection},
      {u"templates_source_add", false, addSelectedTemplateSource},
  };
  for (const withOwner& m : ownerItems)
    if (id == (m.monitorPrefix ? editorId(m.id) : std::u16string(m.id))) {
      m.action(owner);
      return true;
    }
  // These actions receive the clicked entry instead of the owner, and their ids follow the shown
  // workplace in every row.
  static const withOwner itemItems[] = {
      {u"menuTmplt", true, addTemplateFromMenu},
      {u"menuConn", true, addConnectionFromMenu},
      {u"menuScreen", true, addConnectionToScreenFromMenu},
  };
  for (const withOwner& m : itemItems)
    if (id == editorId(m.id)) {
      m.action(item);
      return true;
    }
  if (id == editorId(u"screen_new")) {
    addScreen();
    return true;
  }
  if (id == editorId(u"connections_source_new")) {
    newConnectionFile();
    return true;
  }
  return false;
}

bool mainOnRowDblClick(const element& widget) {
  const std::u16string id = idOf(widget);
  if (id == u"terminals_templates_options") {
    editTerminalConfigOption();
    return true;
  }
  if (id == u"terminals_DHCP") {
    editTerminalDhcpOption();
    return true;
  }
  return false;
}

// Runs when the menu_terminals popup closes. The sort column is derived from the text of the
// select's caption: "IP" gives 2, and a text not in the table gives 5. Without a caption the
// column stays as it is.
void applyListSettings(const element& menu) {
  ui_list_settings& s = uiListSettings;
  element caption = menu.find_first("select#sort_terminals caption");
  if (caption) {
    const std::string text = caption.utf8_text();
    std::uint32_t column = 5;
    const std::pair<const char16_t*, std::uint32_t> names[] = {
        {u"MAC", 1}, {u"IP", 2}, {u"host", 3}, {u"comment", 4}, {u"Последний логин", 6}};
    for (const auto& [name, value] : names)
      if (textEqualsNoCase(text.c_str(), name)) {
        column = value;
        break;
      }
    // The setter is called only for a real difference, so closing the menu without a new choice
    // does not cause the rebuild below.
    if (column != s.sortColumn) s.setSortColumn(column);
  }
  if (!s.changed) return;
  // The order matters: the settings are validated before they are saved, the visible terminals are
  // worked out from them, and only then is the list built. The current terminal is looked up last,
  // because the rebuilt list has new items.
  s.validate();
  s.save();
  uiTerminals::rebuildVisible(s);
  terminals_list::rebuild();
  terminals_list::findItem(currentTerminal);
}

// The engine names a menu button's popup as the source of its popup events; the button names the menu.
std::u16string popupId(const element& source) {
  // The source's own id wins. Only a popup without one takes the id of its parent, and only if
  // that parent is a menu button, so a nameless popup below button#menu_terminals yields
  // "menu_terminals".
  std::u16string id = idOf(source);
  if (id.empty() && source) {
    element owner = source.parent();
    if (owner && owner.test("button[type=menu]")) id = idOf(owner);
  }
  return id;
}

bool mainOnPopupDismissed(const element& source) {
  const std::u16string id = popupId(source);
  if (id == u"options_version") {
    onVersionChanged();
    return true;
  }
  if (id == u"boot_type") {
    console().dhcpPaneModified = true;
    showUnsavedChanges(true, "terminals_dhcp_save", "terminals_dhcp_restore");
    return true;
  }
  if (id == u"menu_terminals") {
    // applyListSettings searches below the element it is given. The source can be the button
    // itself or the popup inside it, and both cases have to end at the button.
    applyListSettings(source.test("button") ? source : source.parent());
    return true;
  }
  if (id == u"filter_terminals") return setFilterFromSelect(source);
  return false;
}

// In tools mode the utility page sees every event first, and its result does not stop the handling
// here. The video script handler, asked while editor tab 1 is shown, can end the handling by
// returning true. Only then does the switch sort the event by its command.
bool mainOnBehaviorEvent(BEHAVIOR_EVENT_PARAMS& p) {
  consoleState& s = console();
  if (s.consoleMode == 1) onUtilityEvent(p);
  if (s.shownEditorTab == 1 && onVideoScriptEvent(p)) return true;
  element source(p.he);
  switch (p.cmd) {
    case BUTTON_CLICK: return mainOnButtonClick(source);
    case EDIT_VALUE_CHANGED: return onEditFieldChanged(source);
    case SELECT_SELECTION_CHANGED: {
      // The engine names the list as the source and the chosen option as the target.
      element w = source.select_parent("widget");
      if (!w) return false;
      const std::u16string id = idOf(w);
      if (s.consoleMode == 0 && id == u"terminals_widget") {
        onTerminalSelected(element(p.heTarget), p.reason != 1);
        return true;
      }
      if (s.consoleMode == 1 && id == u"utility_widget") {
        HELEMENT option = p.heTarget;
        if (option) HTMLayout_UseElement(option);  // the handler releases it
        onUtilitySelected(option);
      }
      return false;
    }
    case POPUP_READY:
      // Asked as the menu opens, because closing it may rebuild the terminal list through
      // applyListSettings. The answer is not used.
      if (popupId(source) == u"menu_terminals") cancelledBySaveQuestion();
      return false;
    case POPUP_DISMISSED: return mainOnPopupDismissed(source);
    case MENU_ITEM_CLICK: return mainOnMenuItemClick(element(p.heTarget), source);
    case HYPERLINK_CLICK: return true;
    case TABLE_ROW_DBL_CLICK: return mainOnRowDblClick(source);
    case ELEMENT_EXPANDED:
      // Other expandable elements send this event as well; only those with a "panel" attribute are
      // configuration tabs.
      if (source && source.get_attribute("panel")) onConfigTabChanged(source);
      return false;
    default: return false;
  }
}

}  // namespace

// The result is that of a comparison, so a plain if on it is taken when the ids differ. Null
// counts as an empty text, and two nulls are therefore equal.
int idEquals(const char16_t* clicked, const char16_t* name) {
  return std::u16string_view(clicked ? clicked : u"").compare(std::u16string_view(name ? name : u""));
}

std::u16string connectionVsCorrectionId() { return editorId(u"connectionVsCorrection"); }

bool textEqualsNoCase(const char* utf8, const char16_t* text) {
  if (!utf8 || !text) return false;
  const std::u16string decoded = vxutf::fromUtf8(utf8);
  // Only a to z are folded, by subtracting 32, so "a" (97) becomes "A" (65). All other letters
  // must match exactly, which holds for the Cyrillic caption in applyListSettings.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  std::size_t i = 0;
  for (; i < decoded.size() && text[i]; ++i)
    if (fold(decoded[i]) != fold(text[i])) return false;
  // Both texts must end at the same place: "IP" against "IPv4" leaves the loop after two
  // characters with text still going on, and the result is false.
  return i == decoded.size() && !text[i];
}

// A null select and a select without a current option are reported alike and give false. An
// unchanged choice gives true without calling the setter. The list is not rebuilt here; that
// follows in applyListSettings.
bool setFilterFromSelect(HELEMENT select) {
  element current = select ? element(select).find_first("option:current") : element();
  if (!current) {
    vxcLogError(kSource, 1060);
    return false;
  }
  const std::uint32_t mode = std::uint32_t(wideToInt(current.attribute("value").c_str()));
  if (mode != uiListSettings.filterColumn) uiListSettings.setFilterColumn(mode);
  return true;
}

// The group decides what prms points to, so each cast is valid only under its own case. A true
// result tells the engine that the event has been dealt with; unknown groups and a null prms give
// false.
bool mainEventProc(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  switch (group) {
    case HANDLE_MOUSE: return mainOnMouse(*static_cast<MOUSE_PARAMS*>(prms));
    case HANDLE_KEY: return mainOnKey(*static_cast<KEY_PARAMS*>(prms));
    case HANDLE_SCROLL: return logview_onCommand(static_cast<SCROLL_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT: return mainOnBehaviorEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    default: return false;
  }
}
