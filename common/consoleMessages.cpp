/*
 * Holds two window handles in atomics, null until set, so one thread may store a handle while
 * others load it.
 */
#include "common/consoleMessages.h"

#include <atomic>

namespace vxapp {
namespace {
std::atomic<HWND> mainHwnd{nullptr};
std::atomic<HWND> loggingHwnd{nullptr};
}  // namespace

HWND mainWindow() { return mainHwnd.load(); }
void setMainWindow(HWND hwnd) { mainHwnd.store(hwnd); }
HWND loggingWindow() { return loggingHwnd.load(); }
void setLoggingWindow(HWND hwnd) { loggingHwnd.store(hwnd); }

}  // namespace vxapp
