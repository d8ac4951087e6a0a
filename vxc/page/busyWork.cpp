#include "vxc/page/busyWork.h"

namespace busyWork {

namespace {

int depth = 0;  // the UI thread's alone
std::int64_t lastEnd = 0;

}  // namespace

bool run(const std::function<bool()>& work, HWND disable) {
  const bool disabled = disable && vxwin::isWindowEnabled(disable);
  if (disabled) vxwin::enableWindow(disable, false);
  ++depth;
  const bool ok = work();
  vxwin::pumpMessages();
  --depth;
  lastEnd = vxwin::inputClockNow();
  if (disabled && vxwin::isWindow(disable)) vxwin::enableWindow(disable, true);
  return ok;
}

bool running() { return depth > 0; }

bool inputNow() {
  if (running()) return true;
  const std::int64_t madeAt = vxwin::inputMadeAt();
  return madeAt && madeAt <= lastEnd;
}

std::int64_t endedAt() { return lastEnd; }

}  // namespace busyWork
