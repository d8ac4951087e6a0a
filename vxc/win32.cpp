// Page element helpers. Each finds the window's page root, then the first element matching a selector,
// acts on it, and releases both references on every path.
#include "vxc/win32.h"

#include <cerrno>
#include <cstdio>

#include "common/fileio.h"
#include "common/mm_file.h"
#include "common/textConv.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/view/mirror.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "vxc/consoleState.h"
#include "vxc/logging.h"
#include "vxc/pendingShell.h"
#include "vxc/pendingRemote.h"
#include "vxc/ui.h"


namespace {

// Connects the main window's page to the program: it reads and changes page elements, runs modal
// dialogs and keeps their positions in the registry, answers the engine's notifications, and
// routes page events. Requests for data and behaviors enter through mainNotifyCallback, while
// clicks and selections enter through mainEventProc and end in a change of mode or a list handler.
// A dialog started with win_modalLoop disables the main window, and win_closeDialog enables it
// again. The support address is shared: win_loadSupportAddress may replace the default, and the
// internal error box prints it.
constexpr const char* kSource = "win32";

// The root and the first matching element, each held for the scope; reports with the caller's lines.
class PageElement {
 public:
  // A failure is logged under one of the two given line numbers and leaves element_ null, so
  // callers must test get() before using the element.
  PageElement(HWND hwnd, const char* selector, int noRootLine, int noElementLine) {
    if (HTMLayoutGetRootElement(hwnd, &root_) != HLDOM_OK || !root_) {
      // Reset because the destructor releases any root that is not null, and no reference has been
      // taken yet.
      root_ = nullptr;
      vxcLogError(kSource, noRootLine);
      return;
    }
    // The engine hands out the root without a reference for the caller, so one is taken here and
    // given back in the destructor.
    HTMLayout_UseElement(root_);
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(
        root_, selector ? selector : "",
        [](HELEMENT he, void* param) {
          *static_cast<HELEMENT*>(param) = he;
          // True stops the enumeration, which makes found the first match and not the last.
          return true;
        },
        &found);
    if (!found) {
      vxcLogError(kSource, noElementLine);
      return;
    }
    // The handle from the callback is only borrowed; it gets its own reference before element_
    // takes it over.
    HTMLayout_UseElement(found);
    element_ = found;
  }
  ~PageElement() {
    if (element_) HTMLayout_UnuseElement(element_);
    if (root_) HTMLayout_UnuseElement(root_);
  }
  // A copy would release the same two references a second time.
  PageElement(const PageElement&) = delete;
  PageElement& operator=(const PageElement&) = delete;

  HELEMENT get() const { return element_; }

 private:
  HELEMENT root_ = nullptr;
  HELEMENT element_ = nullptr;
};

// The text arrives through a callback that writes straight into out. When the element is not
// found, out is left as it was, so it must not be read after false.
bool readText(char16_t (&out)[64], const char* selector, HWND hwnd) {
  PageElement e(hwnd, selector, 122, 125);
  if (!e.get()) return false;
  HTMLayoutGetElementInnerText16(
      e.get(),
      [](const HLCHAR* text, unsigned length, void* param) {
        char16_t* dst = static_cast<char16_t*>(param);
        // One unit is kept for the terminating zero: of a 70-unit text the first 63 are copied and
        // dst[63] becomes 0.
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
  for (const char16_t* p = text; *p; ++p)
    if (*p > 0x7F) {
      // Units above 0x7F are refused before the conversion, so what remains turns into one byte
      // per unit. On either failure out is untouched.
      vxcLogError(kSource, 128);
      return false;
    }
  wideToNarrowN(out, 128, text);
  return true;
}

// Succeeds only when the element exists and its text parses as an address. out may be null when
// the caller just wants the check, and it is written on success alone.
bool win_getInputIP(std::uint32_t* out, const char* selector) {
  char16_t text[64];
  if (!getInputText(text, selector, vxapp::mainWindow())) {
    vxcLogError(kSource, 134);
    return false;
  }
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text, &address, nullptr)) {  // the whole text, nothing after the fourth number
    vxcLogError(kSource, 135);
    return false;
  }
  if (out) *out = address;
  return true;
}

// Replaces the whole class attribute instead of adding to it, so other classes of the element must
// be part of cls. Null writes an empty attribute.
bool win_setElementClass(const char* selector, const char16_t* cls) {
  PageElement e(vxapp::mainWindow(), selector, 74, 77);
  if (!e.get()) return false;
  return HTMLayoutSetAttributeByName(e.get(), "class", cls ? cls : u"") == HLDOM_OK;
}

bool win_setElementState(const char* selector, unsigned bitsToSet, unsigned bitsToClear) {
  PageElement e(vxapp::mainWindow(), selector, 109, 112);
  if (!e.get()) return false;
  // State bits in neither mask keep their value; the last argument asks the engine to update the
  // view at once.
  return HTMLayoutSetElementState(e.get(), bitsToSet, bitsToClear, true) == HLDOM_OK;
}

bool win_isInterfacesListChecked() {
  PageElement e(vxapp::mainWindow(), "button#radioInterfacesList", 98, 101);
  if (!e.get()) return false;
  // Starts at zero so that a failed state query reads as not checked, the same answer as for a
  // missing button.
  unsigned state = 0;
  HTMLayoutGetElementState(e.get(), &state);
  return (state & STATE_CHECKED) != 0;
}

// ---------------------------------------------------------------- dialog windows

namespace {
constexpr const char* kRodoveKey = "Software\\Varnex\\RARodove";

// A value name of at most 63 characters: the dialog's name cut to 63, the suffix as far as room is left.
std::string positionValueName(const char* name, const char* suffix) {
    std::string out(name ? name : "");
    // Cutting the name first bounds the work; the second cut then shortens the suffix. A
    // 58-character name with "height" ends in "heigh". Saving and restoring both build their names
    // here, so a shortened name is found again.
    if (out.size() > 63) out.resize(63);
    out += suffix;
    if (out.size() > 63) out.resize(63);
    return out;
}

std::string g_supportAddress = "support@varnex.example";
}  // namespace

bool win_registerClass(vxwin::WNDPROC proc, const char16_t* className) {
    vxwin::WindowClass wc;
    wc.name = className ? className : u"";
    wc.proc = proc;
    wc.style = vxwin::CS_HREDRAW | vxwin::CS_VREDRAW;
    if (vxwin::registerClass(wc) != 0) return true;
    // A class left from an earlier registration counts as success, so a dialog can be opened more
    // than once. The error code has to be read before another call changes it.
    if (vxwin::lastError() == vxwin::ERROR_CLASS_ALREADY_EXISTS) return true;
    win_internalErrorBox("win32", 190, "win_registerClass");
    return true;
}

// Takes the address of the caller's handle, not its value, because the loop watches that variable
// for the end of the dialog. This function does not enable the main window again; the dialog must
// close through win_closeDialog for that.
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

// The rectangle is read from the live window, so this has to run before the dialog is destroyed.
void win_savePosition(HWND dialog, const char* name) {
    vxwin::Rect r;
    vxwin::getWindowRect(dialog, &r);
    reg::key k = reg::invalidKey;
    if (reg::createKey(reg::hkcu, std::string_view(kRodoveKey), &k) != reg::ok) return;
    // Stored as position and size, in the order of the suffixes below: a window from (100, 50) to
    // (740, 530) gives 100, 50, 640, 480. A negative position keeps its bits in the unsigned
    // registry type and is read back as signed.
    const std::int32_t values[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    const char* suffixes[4] = {"posX", "posY", "width", "height"};
    for (int i = 0; i < 4; ++i)
        reg::setValue(k, std::string_view(positionValueName(name, suffixes[i])), reg::dword, &values[i], 4);
    reg::closeKey(k);
}

// Judges a window by its centre and returns true only when it changed the position. With one
// monitor from 0 to 1919, x = 5000 and width 800 put the centre at 5400, on no monitor, so x and y
// become that monitor's left and top. The size is never changed.
bool win_moveToNearestMonitor(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height) {
    // Computed in 64 bits because a stored position plus half the size can exceed 32 bits.
    const std::int64_t cx = std::int64_t(*x) + std::int64_t(width) / 2;
    const std::int64_t cy = std::int64_t(*y) + std::int64_t(height) / 2;
    auto clamp32 = [](std::int64_t v) {
        return std::int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // A centre that had to be clamped is not the real one, so it goes to the nearest monitor
    // without being asked whether it lies on one.
    const bool fits = cx == clamp32(cx) && cy == clamp32(cy);
    const vxwin::Point centre{clamp32(cx), clamp32(cy)};
    if (fits && vxwin::monitorFromPoint(centre, vxwin::MONITOR_DEFAULTTONULL)) return false;
    vxwin::MonitorInfo info;
    if (!vxwin::getMonitorInfo(vxwin::monitorFromPoint(centre, vxwin::MONITOR_DEFAULTTONEAREST), &info)) return false;
    *x = info.monitor.left;
    *y = info.monitor.top;
    return true;
}

// The caller fills the four variables with defaults first: a missing key, or a value that is
// missing or not four bytes long, leaves the matching default in place.
void win_restorePosition(const char* name, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                         std::int32_t* height) {
    reg::key k = reg::invalidKey;
    if (reg::openKey(reg::hkcu, std::string_view(kRodoveKey), reg::query, &k) != reg::ok) return;
    std::int32_t* targets[4] = {x, y, width, height};
    const char* suffixes[4] = {"posX", "posY", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        std::int32_t value = 0;
        std::uint32_t size = 4;
        if (reg::queryValue(k, std::string_view(positionValueName(name, suffixes[i])), nullptr, &value, &size) ==
                reg::ok &&
            size == 4)
            *targets[i] = value;
    }
    if (reg::closeKey(k) != reg::ok) {
        vxcLogError(kSource, 260);
        return;
    }
    // Comes last because the centre depends on all four values; the monitor a position was saved
    // on may be gone by now.
    win_moveToNearestMonitor(x, y, *width, *height);
}

void win_internalErrorBox(const char* file, int line, const char* function) {
    // Read before anything else, since the calls below could overwrite the error being reported.
    const std::uint32_t error = vxwin::lastError();
    char text[1024];
    std::snprintf(text, sizeof text,
                  "INTERNAL ERROR\nFile: %s\nLine: %d\nFunction: %s\nError: %u\nPlease, report this information to "
                  "Varnex tech support: %s.\nWe recommend you to press \"Cancel\" and restart application.",
                  file ? file : "", line, function ? function : "", error, g_supportAddress.c_str());
    HWND owner = vxapp::mainWindow();
    // Without a live main window the box is shown with no owner, so errors during start or
    // shutdown can still be reported.
    if (!vxwin::isWindow(owner)) owner = nullptr;
    int answer = vxwin::messageBoxA(owner, text, "INTERNAL ERROR", vxwin::MB_RETRYCANCEL | vxwin::MB_ICONERROR);
    // Every answer except Retry ends the process, closing the box included, so callers continue
    // only after Retry.
    if (answer != vxwin::IDRETRY) vxwin::exitProcess(0);
}

void win_loadSupportAddress() {
    reg::key k = reg::invalidKey;
    if (reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::query, &k) != reg::ok) return;
    char16_t buffer[128] = {};
    // 254 of the 256 bytes are offered, so the last zeroed unit remains and the text is terminated
    // even when the registry holds it without a zero.
    std::uint32_t size = sizeof buffer - 2, type = 0;
    int r = reg::queryValue(k, std::string_view("SupportEmail"), &type, buffer, &size);
    reg::closeKey(k);
    // A missing value is normal and keeps the default silently; other unusable values are logged
    // below.
    if (r == reg::errFileNotFound) return;
    std::string address;
    // Only a plain string value is accepted; the loop then drops the flag at the first unfit
    // character and stops.
    bool good = r == reg::ok && type == reg::sz;
    for (const char16_t* p = buffer; good && *p; ++p) {
        // An address is shown in boxes and mails: printable ASCII only, nothing that could break a line.
        if (*p <= u' ' || *p > u'~') good = false;
        address += char(*p);
    }
    // The global is replaced only after the whole text has passed, so a rejected value never
    // leaves part of itself behind.
    if (!good || address.empty() || address.find('@') == std::string::npos) {
        vxcLogAt("ERROR", kSource, 320, "SupportEmail is not an e-mail address; the default is used.");
        return;
    }
    g_supportAddress = address;
}

const std::string& win_supportAddress() { return g_supportAddress; }

// ---------------------------------------------------------------- the notification callback

namespace {

bool contains(const std::u16string& s, const char16_t* part) { return s.find(part) != std::u16string::npos; }

}  // namespace

bool win_shellOpen(const std::u16string& uri) {
    const std::string text = vxutf::toUtf8(uri);
    if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) return vxview::browserMirror::openUrl(text);
    // A help page: "file://" + the documentation folder + the page; the mirror serves that folder itself.
    const std::u16string docs = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs));
    if (wcsStartsWithNoCase(uri.c_str(), docs.c_str())) {
        std::u16string page = uri.substr(docs.size());
        for (char16_t& c : page)
            if (c == u'\\') c = u'/';
        (void)page;  // the mirror's docs route is not wired in yet
    }
    vxcLog("Refused to open %s.", text.c_str());
    return false;
}

int loadResourceData(HWND, const char16_t* uri) {
    if (!uri || !*uri) return LOAD_DISCARD;
    const std::u16string text(uri);
    // The caller sends every uri that contains "res:", so one that merely has it further on is
    // passed through here.
    if (text.rfind(u"res:", 0) != 0) return LOAD_OK;
    // The program has no resources a page could name (icons and dialog templates are not pages); a name
    // that would not fit the platform's 260-unit buffer is refused.
    if (text.size() - 4 >= 260) {
        vxcLogError(kSource, 420);
        return LOAD_DISCARD;
    }
    return LOAD_OK;
}

// The order of the tests decides the route: resources first, then pages and web links, then the
// terminal command, and what is left is loaded as a file.
int mainOnLoadData(NMHL_LOAD_DATA* rec) {
    if (!rec || !rec->uri) return LOAD_OK;
    std::u16string uri(rec->uri);
    if (contains(uri, u"res:")) return loadResourceData(rec->hdr.hwndFrom, rec->uri);
    // A bare anchor becomes a page of the documentation folder: "#ports" turns into a file uri
    // ending in config.html#ports, which the .htm test below then catches. The rewrite must
    // therefore stay above that test.
    if (!uri.empty() && uri[0] == u'#') uri = std::u16string(u"file://") + std::u16string(fileio::folder(fileio::docs)) + u"config.html" + uri;
    if (contains(uri, u".htm") || contains(uri, u"http://") || contains(uri, u"https://")) {
        win_shellOpen(uri);
        // The engine must drop the request, or the link would also be loaded into the main page.
        return LOAD_DISCARD;
    }
    if (contains(uri, u"vxrc:")) {
        // Closed before it is started, so the current terminal gets a fresh start; with no current
        // terminal the request does nothing.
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
        // The data goes in under the requested uri, not the disk path, so the engine can match it
        // to its request. The view is valid only until close, which has to come after this call.
        HTMLayoutDataReady(rec->hdr.hwndFrom, uri.c_str(), file.view, file.size);
        file.close();
    } else {
        vxwin::messageBox(vxapp::mainWindow(), uri, u"File not found", vxwin::MB_OK);
    }
    return LOAD_OK;
}

intptr_t mainNotifyCallback(unsigned msg, uintptr_t, intptr_t lParam, void*) {
    // Other messages carry no notification header, so lParam must not be read for them.
    if (msg != HL_NOTIFY_MSG || !lParam) return 0;
    auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
    switch (hdr->code) {
        case HLN_CREATE_CONTROL:
            return logview_attach(reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam));
        case HLN_LOAD_DATA:
            return mainOnLoadData(reinterpret_cast<NMHL_LOAD_DATA*>(lParam));
        case HLN_DESTROY_CONTROL:
            return logview_detach(reinterpret_cast<NMHL_DESTROY_CONTROL*>(lParam));
        case HLN_ATTACH_BEHAVIOR: {
            auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
            // An unknown behavior name leaves the record as it came, and the element gets no
            // handler.
            if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
                rec->elementProc = &htmlayout::event_handler::element_proc;
                // The tag comes back to element_proc with each event and tells it which handler to
                // call; both fields have to be set together.
                rec->elementTag = h;
                rec->elementEvents = h->subscribed_to;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- event routing of the main page

namespace {

// True means the click was used up; a button without an id, or with another one, is left to other
// handlers.
bool mainOnButtonClick(const htmlayout::dom::element& button) {
    const std::u16string id = button.attribute("id");
    if (id.empty()) return false;
    consoleState& s = console();
    if (id == u"terminals") {
        s.consoleMode = 0;
        buildMainPage();
        return true;
    }
    if (id == u"tools") {
        // Asked before the mode changes, since rebuilding the page replaces the terminal's fields.
        // On refusal the click still counts as handled and the page stays.
        if (!askSaveTerminalChanges()) return true;
        s.consoleMode = 1;
        buildMainPage();
        return true;
    }
    return false;
}

bool mainOnBehaviorEvent(BEHAVIOR_EVENT_PARAMS& p) {
    htmlayout::dom::element source(p.he);
    switch (p.cmd) {
        case BUTTON_CLICK:
            return mainOnButtonClick(source);
        case SELECT_SELECTION_CHANGED: {
            htmlayout::dom::element w = source.select_parent("widget");
            if (!w) return false;
            const std::u16string id = w.attribute("id");
            // Mode and list id must both match, so a selection from a list that does not belong to
            // the current mode is ignored.
            if (console().consoleMode == 0 && id == u"terminals_widget") {
                onTerminalSelected(source, p.reason != 1);
                return true;
            }
            if (console().consoleMode == 1 && id == u"utility_widget") {
                // The list announces the change with itself as the source and the chosen option as the target.
                HELEMENT option = p.heTarget;
                if (option) HTMLayout_UseElement(option);  // the handler releases it
                onUtilitySelected(option);
            }
            return false;
        }
        case HYPERLINK_CLICK:
            // Reported as handled, so a link click goes no further from here.
            return true;
        default:
            return false;
    }
}

}  // namespace

// Only behavior events are routed; for other groups prms has a different layout and must not be
// cast to this type.
bool mainEventProc(void*, HELEMENT, unsigned group, void* prms) {
    if (!prms) return false;
    if (group == HANDLE_BEHAVIOR_EVENT) return mainOnBehaviorEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    return false;
}
