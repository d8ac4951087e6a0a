// The message layer: window classes and windows, one message queue per UI thread, post and send,
// timers on an injectable clock, quit, modal loops, invalidation and painting, monitors, the cursor,
// registered messages, a per-thread last error and the exit hook.
//
// Threads: every window belongs to the thread that created it, and its procedure only ever runs on that
// thread. Any thread may post, send, query a window, change its geometry, enable or show it. A thread gets
// a queue the first time it creates a window or asks for a message.
//
// Failures never log here (the platform never did); they set the thread's last error and return
// false / null / 0, and the caller reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Window handle: an opaque id, never 0 and never all-ones, never reused within a run. Shared with the
// page engine's C interface, which keys its pages by it.
#ifndef VX_HWND_DEFINED
#define VX_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

namespace vxwin {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};
struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// What the input being served says of itself (see servedInput): when the user made it, on the input clock
// (inputClockNow; 0: not said), the last batch of the page's stream its page had drawn then (the mirror numbers
// what it publishes; 0: not said), and the number its source gave it for the log (0: none).
struct InputStamp {
  int64_t madeAt = 0;
  uint64_t drawn = 0;
  uint64_t id = 0;
};

struct Msg {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int64_t time = 0;    // clock milliseconds when the message was queued (or generated, for timers and paint)
  InputStamp input{};  // the input served when it was posted; all 0 for none
};

// ---- messages ----
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
inline constexpr UINT kRegisteredMessageFirst = 0xC000;  // registerWindowMessage hands out 0xC000..0xFFFF

// Keyboard and mouse messages: a disabled window (or one inside a disabled parent) never receives them.
constexpr bool isInputMessage(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

inline constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                      VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
                      VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E,
                      VK_F1 = 0x70;

// WM_ACTIVATE wParam
inline constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1;
// WM_SIZE wParam
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

constexpr uint16_t hiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr LPARAM makeLParam(int32_t lo, int32_t hi) {
  return static_cast<LPARAM>((static_cast<uint32_t>(lo) & 0xFFFF) | ((static_cast<uint32_t>(hi) & 0xFFFF) << 16));
}

// ---- styles ----
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000u, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
                          WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
                          WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u,
                          WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
                          WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u,
                          WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr uint32_t WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                                WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;
inline constexpr int32_t CW_USEDEFAULT = INT32_MIN;

// ---- last error (per thread) ----
inline constexpr uint32_t ERROR_SUCCESS = 0, ERROR_ACCESS_DENIED = 5, ERROR_NOT_ENOUGH_MEMORY = 8,
                          ERROR_INVALID_PARAMETER = 87, ERROR_INVALID_WINDOW_HANDLE = 1400,
                          ERROR_CANNOT_FIND_WND_CLASS = 1407, ERROR_CLASS_ALREADY_EXISTS = 1410,
                          ERROR_CLASS_DOES_NOT_EXIST = 1411, ERROR_CLASS_HAS_WINDOWS = 1412,
                          ERROR_CLIPBOARD_NOT_OPEN = 1418, ERROR_WINDOW_OF_OTHER_THREAD = 1408,
                          ERROR_TIMER_NOT_FOUND = 1402, ERROR_TIMEOUT = 1460, ERROR_NOT_FOUND = 1168;
uint32_t lastError();
void setLastError(uint32_t code);

// ---- threads ----
// Our own small thread number (never 0), stable for the life of the thread.
uint32_t currentThreadId();

// ---- window classes ----
struct WindowClass {
  std::u16string name;  // compared case-free (Latin letters)
  WNDPROC proc = nullptr;
  uint32_t style = 0;  // CS_*
};
// Returns a class atom (0xC000..), or 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
uint16_t registerClass(const WindowClass& wc);
bool unregisterClass(std::u16string_view name);  // fails while windows of the class exist
bool isClassRegistered(std::u16string_view name);

// ---- windows ----
struct CreateParams {
  std::u16string className;
  std::u16string title;
  uint32_t style = 0;  // WS_*; WS_CHILD makes `parent` the parent, otherwise it is the owner
  int32_t x = CW_USEDEFAULT, y = 0, width = CW_USEDEFAULT, height = 0;
  HWND parent = nullptr;
  void* createParam = nullptr;  // handed to WM_CREATE in CreateStruct::createParam
};
// lParam of WM_CREATE points at this; a procedure answering -1 to WM_CREATE refuses the creation.
struct CreateStruct {
  void* createParam = nullptr;
  const CreateParams* params = nullptr;
};

// Runs WM_CREATE (then WM_SIZE and WM_MOVE) synchronously before it returns. Null on failure:
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_INVALID_WINDOW_HANDLE (bad parent), ERROR_INVALID_PARAMETER (WM_CREATE
// answered -1).
HWND createWindow(const CreateParams& params);
// Destroys the owned windows first, then sends WM_DESTROY to the window and its children (parent first)
// and WM_NCDESTROY (children first). Kills its timers and drops its queued messages, running their drop
// functions. Only the owning thread may destroy a window (ERROR_WINDOW_OF_OTHER_THREAD).
bool destroyWindow(HWND hwnd);
bool isWindow(HWND hwnd);  // false for null, destroyed and never-made handles; true during WM_DESTROY

// The default handling: WM_CLOSE destroys the window, WM_PAINT validates it, WM_ERASEBKGND answers 1,
// anything else 0.
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A filter runs before the window procedure on every message dispatched or sent to the window; when it
// sets *handled its result is the message's result and the procedure is not called. The page engine
// installs one on the windows whose pages it runs.
using MessageFilter = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool* handled, void* tag);
bool setMessageFilter(HWND hwnd, MessageFilter filter, void* tag);  // null filter removes it

struct WindowInfo {
  HWND hwnd = nullptr;
  std::u16string className;
  std::u16string title;
  Rect rect;  // screen coordinates for top-level windows, parent client coordinates for children
  HWND parent = nullptr;
  HWND owner = nullptr;
  uint32_t style = 0;
  bool enabled = true;
  bool visible = false;
  int32_t zOrder = 0;  // larger is nearer the top among top-level windows
  uint32_t threadId = 0;
};
bool getWindowInfo(HWND hwnd, WindowInfo* out);
// For the browser mirror: a window handle as a plain number and back (0 for null or unknown).
uint64_t windowId(HWND hwnd);
HWND windowFromId(uint64_t id);

bool getWindowRect(HWND hwnd, Rect* out);
bool getClientRect(HWND hwnd, Rect* out);  // origin 0,0; the client area is the whole window here
inline constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                          SWP_NOACTIVATE = 0x0010, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
// Special insert-after values of setWindowPos; real handles never take these values.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(uintptr_t{1});
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(~uintptr_t{0});
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(~uintptr_t{1});
// Sends WM_MOVE / WM_SIZE (and WM_SHOWWINDOW for the show/hide flags) to the window when they change.
bool setWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
bool moveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height);

inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4,
                     SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;
bool showWindow(HWND hwnd, int cmd);  // true when the window was visible before
bool isWindowVisible(HWND hwnd);
// Returns true when the window was disabled before the call (the platform's convention).
bool enableWindow(HWND hwnd, bool enable);
bool isWindowEnabled(HWND hwnd);
// True when the window and every parent up to its top-level window are enabled: only then it gets input.
bool acceptsInput(HWND hwnd);
// True when the input being served (inputMadeAt) was made while the window or a parent took no input: it is
// disabled now, or the input is dated before the moment it was enabled again. Such input reached the
// console late (the page sends its input one event after another, and holds it while the console does not
// answer) and must not act on what the window shows after the wait. False for undated input.
bool inputMadeWhileDisabled(HWND hwnd);
// Disables every shown and enabled top-level window of the calling thread except `front` and the windows it
// owns, and answers those it disabled: a modal window holds the input against all the windows behind it
// (a dialog opened from a dialog too), not only against its owner.
std::vector<HWND> disableWindowsBehind(HWND front);

bool setWindowText(HWND hwnd, std::u16string_view text);
std::u16string getWindowText(HWND hwnd);
std::u16string getClassName(HWND hwnd);
HWND getParent(HWND hwnd);  // the parent of a child window, null for a top-level one
HWND getOwner(HWND hwnd);
HWND setParent(HWND hwnd, HWND newParent);  // returns the old parent; null with last error on failure
uint32_t getWindowThreadId(HWND hwnd);      // 0 for an invalid handle

// Named per-window pointers (the platform's window properties); the caller owns what they point at.
bool setProp(HWND hwnd, std::string_view name, void* value);
void* getProp(HWND hwnd, std::string_view name);
void* removeProp(HWND hwnd, std::string_view name);

// Top-level windows of a class (case-free), oldest first; an empty title matches any title.
HWND findWindow(std::u16string_view className, std::u16string_view title = {});
std::vector<HWND> findWindows(std::u16string_view className);
std::vector<HWND> childWindows(HWND parent);  // direct children, oldest first
std::vector<HWND> allWindows();               // every live window, oldest first

// Same name (case-free) gives the same number within a run; 0 for an empty name.
UINT registerWindowMessage(std::u16string_view name);

// ---- post and send ----
// Called when a posted message is dropped undelivered (its window destroyed first, its thread ended, or
// input to a disabled window), so a payload is freed by whoever owns it at that moment.
using DropFunction = void (*)(UINT msg, WPARAM wParam, LPARAM lParam);

// Appends to the queue of the window's thread (FIFO). False, with nothing queued, for a null or destroyed
// window: the sender still owns its payload.
bool postMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DropFunction drop = nullptr);
// On the window's own thread: calls the procedure directly. From another thread: queues the message for
// the window's thread and blocks until that thread has run it, serving messages sent to the calling
// thread meanwhile. False (result untouched) when the window is null or destroyed, or is destroyed or its
// thread ends before the message ran: the receiver never saw the payload.
bool sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);
// As sendMessage, but gives up after timeoutMs when the message has not started to run yet (it is then
// withdrawn: false with ERROR_TIMEOUT). A message that already started is waited for to its end.
bool sendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int64_t timeoutMs,
                        LRESULT* result = nullptr);
// Runs fn on the window's thread in the order of posted messages; dropped unrun when the window is gone
// by then. With `input` set it is treated as input: also dropped when the window cannot take input.
bool postTask(HWND hwnd, std::function<void()> fn, bool input = false);
// True inside a procedure that runs for a message sent from another thread.
bool inSendMessage();

// ---- the loop ----
// Order of retrieval: messages sent from other threads, posted messages and tasks, a pending quit, paint
// of invalidated windows, then due timers (coalesced: one WM_TIMER however many periods passed).
// getMessage blocks; false when it took WM_QUIT (out->wParam holds the exit code).
bool getMessage(Msg* out);
inline constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;
bool peekMessage(Msg* out, UINT removeFlag = PM_REMOVE);  // never blocks; serves sent messages
LRESULT dispatchMessage(const Msg* msg);
// Dispatches until WM_QUIT; returns its exit code.
int runMessageLoop();
// A nested loop dispatching every message of the thread while keepRunning() is true (tested before every
// message). Ended by a quit, it posts the quit again so every outer loop ends too, and returns false.
bool runModalLoop(const std::function<bool()>& keepRunning);
// For tests and the UI driver: dispatches what is ready now (including due timers) without blocking and
// without taking a pending quit. Returns how many messages ran.
int pumpMessages();

// The cause names what asked for the end ("the main window was closed", ...): several quits before one is taken
// keep every cause, in order. A nested loop that ends on a quit posts it again with its cause.
void postQuitMessage(int exitCode, std::string_view cause = {});
bool quitPending(int* exitCode = nullptr);  // of the calling thread
// The cause of the last quit a loop of the calling thread took ("" when its poster named none).
std::string takenQuitCause();
// Whether the calling thread has sent or posted messages, tasks or paint waiting (its due timers aside).
bool messagesWaiting();
// When no sent or posted message or task of the calling thread waits, runs the WM_PAINT of its windows that wait
// for one, as its loop would next; true when nothing waits then (false at once when a message or task waits).
bool paintWaiting();

// ---- timers (on windows; the clock is injectable) ----
// Replaces a timer of the same window and id. The first WM_TIMER comes periodMs (at least 10) after the
// call, the next periodMs after each delivery. wParam = id, lParam = 0. Timers go with their window.
bool setTimer(HWND hwnd, uintptr_t id, uint32_t periodMs);
bool killTimer(HWND hwnd, uintptr_t id);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() = 0;
};
Clock& steadyClock();
void setClock(Clock* clock);  // null restores the steady clock
int64_t clockNowMs();
// The platform's 32-bit millisecond tick on the same clock (it wraps after 49.7 days; compute differences
// unsigned). Under a manual clock it moves only when the test advances it.
uint32_t tickCount();
// When the user made the input being served (a key, a click), in ms on the input clock (inputClockNow); 0 outside
// such an input or when its source said nothing (the platform's message time). The browser mirror sets it around
// each input it applies, from when the page says the user made it. A message or task posted while
// an input is served carries that input's time and is served under it, however much later it runs: the close a
// close box posts is the close box's. Per thread: each thread has the time of the input it serves.
int64_t inputMadeAt();
// Serves what follows as the input made at `clockMs` (0: no input), which says nothing more of itself.
void setInputMadeAt(int64_t clockMs);
// The whole of what the input being served says of itself; carried, as its time is, by what is posted meanwhile.
InputStamp servedInput();
void setServedInput(const InputStamp& input);
// Serves what follows as the input made at `clockMs` (0: no input), or as `input`, and gives the input served
// before back when it goes out of scope.
class InputTimeScope {
 public:
  explicit InputTimeScope(int64_t clockMs = 0) : InputTimeScope(InputStamp{clockMs, 0, 0}) {}
  explicit InputTimeScope(const InputStamp& input) : outer_(servedInput()) { setServedInput(input); }
  ~InputTimeScope() { setServedInput(outer_); }
  InputTimeScope(const InputTimeScope&) = delete;
  InputTimeScope& operator=(const InputTimeScope&) = delete;

 private:
  InputStamp outer_;
};
// Told once a top-level window of the calling thread is destroyed while an input that its source numbered
// (InputStamp::id) is served: the input that closed it, for the log. The mirror sets it; null: none.
using WindowClosedByInput = void (*)(HWND window, const InputStamp& input);
void setWindowClosedByInputHook(WindowClosedByInput hook);
// The input clock, in ms: steady (a wall clock set meanwhile does not move it) and never 0. Whatever is compared
// with inputMadeAt (when work ended, when a window was enabled) is read on it. Not the message clock (setClock):
// the times a page gives its input are real time, which a test's clock does not keep.
int64_t inputClockNow();
// Long work that holds the UI thread while input is still served (vxc/page/busyWork marks it): what the user did
// while it ran, or made before it ended, is the work's, whichever window it reaches. beginBusyWork and endBusyWork
// nest; endBusyWork notes when the outermost ended, on the input clock.
void beginBusyWork();
void endBusyWork();
bool busyWorkRunning();
int64_t busyWorkEndedAt();  // 0 before any
// The work's own part has returned: what it leaves on the page (its result) is not yet published. The mirror tells
// the number of the first batch it publishes after that (busyWorkShownIn): only a page that had drawn it saw the
// result, and what its user did before is the work's, however late it is served.
void busyWorkReturned();
bool busyWorkUnshown();  // returned, and no batch published since
void busyWorkShownIn(uint64_t batch);
// Whether the input being served belongs to busy work: served while it runs; or, for an input that says the last
// batch its page had drawn, made before its page drew the last work's result; or, for one that says only when it
// was made (inputMadeAt), made before the last one ended. False for undated input once the work has ended.
bool inputMadeWhileBusy();
// Wakes every waiting loop so it looks at its timers again (a manual clock calls it after advancing).
void clockChanged();

// ---- painting ----
bool invalidateRect(HWND hwnd, const Rect* rect = nullptr, bool erase = false);  // null rect = whole window
bool validateRect(HWND hwnd);
bool updateWindow(HWND hwnd);  // paints at once when the window is invalid
bool isInvalid(HWND hwnd);

// ---- monitors: one monitor, the browser's viewport ----
struct MonitorTag_;
using HMONITOR = MonitorTag_*;
inline constexpr uint32_t MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
struct MonitorInfo {
  Rect monitor;
  Rect work;
  bool primary = true;
};
HMONITOR monitorFromPoint(Point pt, uint32_t flags);
HMONITOR monitorFromRect(const Rect& rect, uint32_t flags);
HMONITOR monitorFromWindow(HWND hwnd, uint32_t flags);
bool getMonitorInfo(HMONITOR monitor, MonitorInfo* out);
void setMonitorRect(const Rect& rect);  // the browser reports its viewport; default 0,0,1920,1080
Rect monitorRect();

// ---- cursor ----
struct CursorTag_;
using HCURSOR = CursorTag_*;
inline constexpr uint32_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_SIZEWE = 32644,
                          IDC_SIZENS = 32645, IDC_HAND = 32649, IDC_APPSTARTING = 32650;
HCURSOR loadCursor(uint32_t id);    // null for an unknown id
HCURSOR setCursor(HCURSOR cursor);  // returns the cursor shown before
HCURSOR currentCursor();
uint32_t cursorId(HCURSOR cursor);  // 0 for null

// ---- exit ----
// Ends the process with the code. A hook (tests) is called instead, and then the call returns: callers
// return at once after it.
using ExitHook = void (*)(int code, void* tag);
void setExitHook(ExitHook hook, void* tag);
void exitProcess(int code);

}  // namespace vxwin
