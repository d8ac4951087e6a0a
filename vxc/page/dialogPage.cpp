/*
 * Gives the console's small dialogs a common frame: a window placed relative to the main one, an
 * HTMLayout page with styles, menus and body, and shared handling of Enter, Escape and the closing
 * buttons. Messages enter through dialogPage_wndProc, which offers each to the HTML engine, then
 * to the dialog's own onMessage, then to the common switch. What differs between dialogs, the
 * window handle included, stays in the caller's dialogPageWindow.
 */
#include "vxc/page/dialogPage.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"

#include <string_view>

using htmlayout::dom::element;

bool dialogPage_load(HWND hwnd, std::initializer_list<const char16_t*> sheets, const std::u16string& bodyHtml) {
  // The page is loaded with an empty menu and body, which are then filled through the DOM; the
  // sheets must be in the head already at loading.
  std::string document = "<html>\n<head>\n<style>\n";
  for (const char16_t* sheet : sheets) document += readSkinFile(sheet);
  document += "</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
  HTMLayoutLoadHtml(hwnd, reinterpret_cast<const std::uint8_t*>(document.data()),
                    static_cast<unsigned>(document.size()));
  if (element menu = dialogPage_find(hwnd, "menu")) menu.set_html(wideToUtf8(editContextMenusHtml()));
  element body = dialogPage_find(hwnd, "body");
  if (!body) return false;
  body.set_html(wideToUtf8(bodyHtml));
  body.update(true);
  return true;
}

element dialogPage_find(HWND hwnd, const char* selector) {
  element root = element::root_element(hwnd);
  if (!root) return element();
  return root.find_first("%s", selector);
}

HWND dialogPage_create(const char16_t* className, const std::u16string& title, std::uint32_t style, std::int32_t dx,
                       std::int32_t dy, std::int32_t width, std::int32_t height) {
  vxwin::Rect r;
  vxwin::getWindowRect(vxapp::mainWindow(), &r);
  // The offset leads from the main window's centre to the new window's corner, not to its centre.
  // With the main window from 100 to 900 and dx -150, x is 100 + 400 - 150 = 350, which centres a
  // dialog 300 wide.
  return dialogPage_createAt(className, title, style, r.left + (r.right - r.left) / 2 + dx,
                             r.top + (r.bottom - r.top) / 2 + dy, width, height);
}

HWND dialogPage_createAt(const char16_t* className, const std::u16string& title, std::uint32_t style, std::int32_t x,
                         std::int32_t y, std::int32_t width, std::int32_t height) {
  vxwin::CreateParams p;
  p.className = className;
  p.title = title;
  p.style = style;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.parent = vxapp::mainWindow();
  return vxwin::createWindow(p);
}

namespace {

bool answers(unsigned cmd, unsigned wanted, dialogPageEvents which) {
  // The whole value is compared, so any added flag, sinking or handled, makes the event fail here.
  // The bubbling test below looks at the low byte and turns away only sinking events.
  if (which == dialogPageEvents::plain) return cmd == wanted;
  return !(cmd & SINKING) && (cmd & 0xFF) == wanted;
}

// Enter on a focused button presses that button (the engine's button takes it), never the dialog's OK as well.
bool onButton(HELEMENT target) {
  const element e(target);
  if (!e) return false;
  const char* tag = e.get_element_type();
  if (tag && std::string_view(tag) == "button") return true;
  const std::u16string type = e.attribute("type");
  // Checkboxes and radio buttons count as buttons too, while Enter in a text input still means OK.
  return tag && std::string_view(tag) == "input" &&
         (type == u"button" || type == u"submit" || type == u"checkbox" || type == u"radio");
}

}  // namespace

bool dialogPage_onKey(const KEY_PARAMS& key, void (*onEnter)(), void (*onEscape)(), dialogPageEvents which) {
  if (!answers(key.cmd, KEY_DOWN, which)) return false;
  if (key.key_code == vxwin::VK_RETURN) {
    // False leaves the key unanswered, so that the engine can press the focused button with it.
    if (onButton(key.target)) return false;
    onEnter();
    return true;
  }
  if (key.key_code == vxwin::VK_ESCAPE) {
    onEscape();
    return true;
  }
  return false;
}

bool dialogPage_isClick(const BEHAVIOR_EVENT_PARAMS& event, dialogPageEvents which) {
  return answers(event.cmd, BUTTON_CLICK, which);
}

bool dialogPage_okOrCancel(const dialogPageButtons& buttons, unsigned group, void* prms) {
  if (!prms) return false;
  if (group == HANDLE_KEY) return dialogPage_onKey(*static_cast<KEY_PARAMS*>(prms), buttons.onOk, buttons.onCancel);
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  if (p.cmd != BUTTON_CLICK) return false;
  const std::u16string id = element(p.he).attribute("id");
  if (id == buttons.okId) {
    buttons.onOk();
  } else if (id == buttons.cancelId) {
    buttons.onCancel();
  } else {
    // A click on some other button is reported as not taken, so the dialog's own handler can go on
    // to deal with it.
    return false;
  }
  return true;
}

vxwin::LRESULT dialogPage_wndProc(const dialogPageWindow& window, HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam,
                                  vxwin::LPARAM lParam) {
  if (!hwnd) return 0;
  bool handled = false;
  const intptr_t r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
  // What the engine handled ends here; onMessage does not see it.
  if (handled) return r;
  vxwin::LRESULT own = 0;
  if (window.onMessage && window.onMessage(hwnd, msg, wParam, lParam, &own)) return own;
  switch (msg) {
    case vxwin::WM_CREATE:
      // The callback has to be in place before loadPage, because the engine asks it for resources
      // while the page loads. The handle is set before loadPage too, so code run from there can
      // already use it.
      HTMLayoutSetCallback(hwnd, mainNotifyCallback, nullptr);
      *window.handle = hwnd;
      window.loadPage(hwnd);
      HTMLayoutWindowAttachEventHandler(hwnd, window.onEvent, nullptr, window.events);
      return 0;
    // The default procedure is not called, so the window stays open unless onClose destroys it.
    case vxwin::WM_CLOSE: window.onClose(hwnd); return 0;
    case vxwin::WM_DESTROY:
      if (*window.handle == hwnd) *window.handle = nullptr;
      return 0;
    // Reports the background as erased, so Windows does not paint it before the page draws itself,
    // which would flicker.
    case vxwin::WM_ERASEBKGND: return 1;
    case 0x464: return 0;
    default: return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  }
}
