// What the console's small dialogs share: the page (the skin's style sheets in the head, the edit menus,
// the dialog's own body), the window placed at an offset from the main window's centre, the window procedure
// around the page, element lookups on a dialog's page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgwin.h"

// Loads "<html><head><style>" + the sheets + "</style><menu></menu></head><body></body>" into the window,
// puts the edit menus into `menu` and the body's HTML (UTF-8) into `body`. False when the page has no body.
bool dialogPage_load(HWND hwnd, std::initializer_list<const char16_t*> sheets, const std::u16string& bodyHtml);

// The first element of the window's page that matches; empty when there is none.
htmlayout::dom::element dialogPage_find(HWND hwnd, const char* selector);

// Creates a dialog window owned by the main window at (centre x + dx, centre y + dy) of the main window.
HWND dialogPage_create(const char16_t* className, const std::u16string& title, std::uint32_t style, std::int32_t dx,
                       std::int32_t dy, std::int32_t width, std::int32_t height);

// Enter runs onEnter and Escape onEscape, as the dialogs' OK and cancel buttons; true when the key was one of them.
bool dialogPage_onKey(const KEY_PARAMS& key, void (*onEnter)(), void (*onEscape)());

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
  ElementEventProc onEvent;  // the page's keys and behavior events
  void (*onClose)(HWND);     // the close box
};

// The window procedure of a dialog page; each dialog's own procedure passes its messages on with its
// dialogPageWindow.
vxwin::LRESULT dialogPage_wndProc(const dialogPageWindow& window, HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam,
                                  vxwin::LPARAM lParam);

// Decimal text of an IPv4 address held as in memory (the first number in the lowest byte).
std::u16string dialogPage_ipText(std::uint32_t address);
// The MAC as six upper-case hex pairs joined by ":".
std::u16string dialogPage_macText(const std::uint8_t bytes[6]);
