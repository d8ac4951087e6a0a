// What the console's small dialogs share: the page (the skin's style sheets in the head, the edit menus,
// the dialog's own body), the window placed at an offset from the main window's centre, the window procedure
// around the page, element lookups on a dialog's page.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgwin.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// Loads "<html><head><style>" + the sheets + "</style><menu></menu></head><body></body>" into the window,
// puts the edit menus into `menu` and the body's HTML (UTF-8) into `body`. False when the page has no body.
bool dialogPage_load(HWND hwnd, std::initializer_list<const char16_t*> sheets, const std::u16string& bodyHtml);

// The first element of the window's page that matches; empty when there is none.
htmlayout::dom::element dialogPage_find(HWND hwnd, const char* selector);

// Creates a dialog window owned by the main window at (centre x + dx, centre y + dy) of the main window.
HWND dialogPage_create(const char16_t* className, const std::u16string& title, std::uint32_t style, std::int32_t dx,
                       std::int32_t dy, std::int32_t width, std::int32_t height);
// The same at a place of the screen's own.
HWND dialogPage_createAt(const char16_t* className, const std::u16string& title, std::uint32_t style, std::int32_t x,
                         std::int32_t y, std::int32_t width, std::int32_t height);

// Which key and click events a dialog answers. plain: only those whose command is exactly the key-down or the
// click (most dialogs); bubbling: every one that is not sinking, whatever other flags it carries (the password
// windows, which take an event even when an element has marked it handled).
enum class dialogPageEvents { plain, bubbling };

// Enter runs onEnter and Escape onEscape, as the dialogs' OK and cancel buttons; true when the key was one of them.
bool dialogPage_onKey(const KEY_PARAMS& key, void (*onEnter)(), void (*onEscape)(),
                      dialogPageEvents which = dialogPageEvents::plain);

// True when the behavior event is a button click the dialog answers.
bool dialogPage_isClick(const BEHAVIOR_EVENT_PARAMS& event, dialogPageEvents which = dialogPageEvents::plain);

// A dialog page's two closing buttons, by their ids, and what each does.
struct dialogPageButtons {
  const char16_t* okId;
  void (*onOk)();
  const char16_t* cancelId;
  void (*onCancel)();
};

// Enter or a click on the OK button runs onOk, Escape or a click on the cancel button onCancel; true when the
// event was one of these.
bool dialogPage_okOrCancel(const dialogPageButtons& buttons, unsigned group, void* prms);

// What sets one dialog's window apart from the others.
struct dialogPageWindow {
  HWND* handle;              // the dialog's window: set when it is made, null again once it is destroyed
  void (*loadPage)(HWND);    // fills the new window's page
  ElementEventProc onEvent;  // the page's events (the groups in `events`)
  void (*onClose)(HWND);     // the close box
  unsigned events = HANDLE_KEY | HANDLE_BEHAVIOR_EVENT;
  // The dialog's own messages (timers, activation, a registered message, a last step before it is destroyed),
  // offered first: true when it answered them (*result is the answer), false to let the common handling run.
  bool (*onMessage)(HWND, vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM, vxwin::LRESULT* result) = nullptr;
};

// The window procedure of a dialog page; each dialog's own procedure passes its messages on with its
// dialogPageWindow. A window being destroyed clears the handle only while it still names this window.
vxwin::LRESULT dialogPage_wndProc(const dialogPageWindow& window, HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam,
                                  vxwin::LPARAM lParam);
