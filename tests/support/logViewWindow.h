// A logging control for the tests of the log pane and its routing.
#pragma once

#include "platform/win/msgwin.h"
#include "vxc/terminals/logRouting.h"

namespace vxctest {

// A logging control of the size at the corner of the parent, as the main window holds its log pane. The
// fixture that calls it unregisters the class again, so that a console started later in the same process
// (the start-up tests) can register it.
inline HWND logViewIn(HWND parent, int width, int height) {
  LoggingRegisterClass();
  vxwin::CreateParams c;
  c.className = u"loggingCtrl";
  c.style = vxwin::WS_CHILD | vxwin::WS_VISIBLE;
  c.parent = parent;
  c.x = c.y = 0;
  c.width = width;
  c.height = height;
  return vxwin::createWindow(c);
}

}  // namespace vxctest
