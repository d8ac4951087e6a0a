// A real top-level window for the tests that need one (the console's main window, the owner of its dialogs, the
// parent of a control under test), of a window class of its own that this registers with the procedure. The
// test destroys the window. A class keeps the procedure it was first registered with until it is unregistered,
// so a test whose procedure differs from another test's under the same class name unregisters the class after it.
//
//   HWND main = vxtest::ownClassWindow(u"SomeTestMain", {0, 0, 1200, 900});
#pragma once

#include "platform/win/msgwin.h"

#include <cstdint>
#include <tuple>

namespace vxtest {

// Where the window opens; the defaults leave the place and the size to the window layer.
struct WindowPlace {
  std::int32_t x = vxwin::CW_USEDEFAULT, y = 0, width = vxwin::CW_USEDEFAULT, height = 0;
};

inline HWND ownClassWindow(const char16_t* className, WindowPlace place = {},
                           vxwin::WNDPROC proc = vxwin::defWindowProc, std::uint32_t style = 0,
                           const char16_t* title = u"") {
  vxwin::registerClass(vxwin::WindowClass{className, proc, 0});
  vxwin::CreateParams p;
  p.className = className;
  p.title = title;
  p.style = style;
  std::tie(p.x, p.y, p.width, p.height) = std::tuple(place.x, place.y, place.width, place.height);
  return vxwin::createWindow(p);
}

}  // namespace vxtest
