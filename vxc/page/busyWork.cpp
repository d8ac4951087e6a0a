#include "vxc/page/busyWork.h"

namespace busyWork {

bool run(const std::function<bool()>& work, HWND disable) {
  const bool disabled = disable && vxwin::isWindowEnabled(disable);
  if (disabled) vxwin::enableWindow(disable, false);
  vxwin::beginBusyWork();
  const bool ok = work();
  // What the work left on the page (its result, its end page) is shown from the next batch on: what the user did
  // before their page drew it, served in the pump below or later, is still the work's.
  vxwin::busyWorkReturned();
  vxwin::pumpMessages();
  vxwin::endBusyWork();
  if (disabled && vxwin::isWindow(disable)) vxwin::enableWindow(disable, true);
  return ok;
}

bool running() { return vxwin::busyWorkRunning(); }

bool inputNow() { return vxwin::inputMadeWhileBusy(); }

std::int64_t endedAt() { return vxwin::busyWorkEndedAt(); }

}  // namespace busyWork
