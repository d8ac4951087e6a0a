// The frame of the console's dialog windows: their class, the modal loop, closing, and the place each
// dialog keeps between runs.
#include "vxc/page/dialogWindow.h"

#include "common/consoleMessages.h"
#include "common/vxcLog.h"
#include "platform/win/registry.h"
#include "vxc/page/internalErrorBox.h"

#include <string>
#include <vector>

namespace {
constexpr const char* kSource = "win32";
constexpr const char* kRodoveKey = "Software\\Varnex\\RARodove";

// A value name of at most 63 characters: the dialog's name cut to 63, the suffix as far as room is left.
std::string positionValueName(const char* name, const char* suffix) {
  std::string out(name ? name : "");
  if (out.size() > 63) out.resize(63);
  out += suffix;
  if (out.size() > 63) out.resize(63);
  return out;
}

// The dialogs whose modal loops run now, innermost last, with the windows each loop disabled.
struct modalRun {
  HWND dialog;
  std::vector<HWND> behind;
};
std::vector<modalRun>& modalRuns() {
  static std::vector<modalRun> runs;
  return runs;
}

// Enables again what the dialog's loop disabled; false when the dialog runs no loop.
bool enableBehind(HWND dialog) {
  for (auto it = modalRuns().rbegin(); it != modalRuns().rend(); ++it) {
    if (it->dialog != dialog) continue;
    for (HWND h : it->behind)
      if (vxwin::isWindow(h)) vxwin::enableWindow(h, true);
    it->behind.clear();
    return true;
  }
  return false;
}

}  // namespace

bool win_registerClass(vxwin::WNDPROC proc, const char16_t* className) {
  vxwin::WindowClass wc;
  wc.name = className ? className : u"";
  wc.proc = proc;
  wc.style = vxwin::CS_HREDRAW | vxwin::CS_VREDRAW;
  if (vxwin::registerClass(wc) != 0) return true;
  if (vxwin::lastError() == vxwin::ERROR_CLASS_ALREADY_EXISTS) return true;
  win_internalErrorBox("win32", 190, "win_registerClass");
  return true;
}

void win_modalLoop(HWND* dialog) {
  if (!dialog) return;
  const HWND shown = *dialog;
  vxwin::showWindow(shown, vxwin::SW_SHOWNORMAL);
  // Every window behind the dialog is disabled, a dialog that opened this one too: nothing behind takes
  // input while it runs. The main window is disabled even while hidden.
  std::vector<HWND> behind = vxwin::disableWindowsBehind(shown);
  const HWND main = vxapp::mainWindow();
  if (main && main != shown && vxwin::isWindowEnabled(main)) {
    vxwin::enableWindow(main, false);
    behind.push_back(main);
  }
  modalRuns().push_back({shown, std::move(behind)});
  vxwin::updateWindow(shown);
  // The variable is read anew before every message: the dialog ends the loop by destroying its window or
  // by clearing the variable. A quit ends it too and is posted again so that the main loop ends as well.
  vxwin::runModalLoop([dialog] { return *dialog != nullptr && vxwin::isWindow(*dialog); });
  enableBehind(shown);
  for (auto it = modalRuns().begin(); it != modalRuns().end(); ++it)
    if (it->dialog == shown) {
      modalRuns().erase(it);
      break;
    }
}

void win_closeDialog(HWND dialog) {
  // A dialog closed twice (its close button, then a late Esc) is gone: its second close must not enable the main
  // window under another dialog's loop, where a close of the main window would then be taken mid-dialog.
  if (!dialog || !vxwin::isWindow(dialog)) return;
  // What the dialog's loop disabled is enabled first, so that it gets the activation back when the dialog
  // goes; only that: the dialog that opened this one stays the front one, its own owner still disabled. A dialog
  // that runs no loop gives the main window back only when no other dialog's loop holds it.
  if (!enableBehind(dialog) && modalRuns().empty()) vxwin::enableWindow(vxapp::mainWindow(), true);
  vxwin::destroyWindow(dialog);
}

void win_savePosition(HWND dialog, const char* name) {
  vxwin::Rect r;
  vxwin::getWindowRect(dialog, &r);
  reg::Key k = reg::invalidKey;
  int error = reg::createKey(reg::hkcu, std::string_view(kRodoveKey), &k);
  const std::int32_t values[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  const char* suffixes[4] = {"posX", "posY", "width", "height"};
  for (int i = 0; i < 4 && error == reg::ok; ++i)
    error = reg::setValue(k, std::string_view(positionValueName(name, suffixes[i])), reg::dword, &values[i], 4);
  reg::closeKey(k);
  // A window's place is the console's own bookkeeping, not a save the user asked for: the log tells of it.
  if (error != reg::ok)
    vxcLogAt("ERROR", kSource, __LINE__, "The place of the window %s is not kept: %s could not be written (%d).", name,
             reg::hivePath(reg::hkcu).c_str(), error);
}

bool win_moveToNearestMonitor(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height) {
  const std::int64_t cx = std::int64_t(*x) + std::int64_t(width) / 2;
  const std::int64_t cy = std::int64_t(*y) + std::int64_t(height) / 2;
  auto clamp32 = [](std::int64_t v) { return std::int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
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
  if (reg::openKey(reg::hkcu, std::string_view(kRodoveKey), reg::query, &k) != reg::ok) return;
  std::int32_t* targets[4] = {x, y, width, height};
  const char* suffixes[4] = {"posX", "posY", "width", "height"};
  for (int i = 0; i < 4; ++i) {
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
  win_moveToNearestMonitor(x, y, *width, *height);
}
