// The terminal list of the main page (widget#terminals_widget): the HTML of a terminal's item and row and
// of the list menu, and the operations that keep the widget in step with the terminal tables.
#pragma once

#include "common/basic_terminal.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>
#include <vector>

class terminal;

// ---- rows and the list menu: pure builders of wide HTML ----
std::u16string platformImageAttrs(const basic_terminal& t);
std::u16string platformImage(const basic_terminal& t);
std::u16string configImage(const basic_terminal& t);
std::u16string formatAccessTime(const basic_terminal& t, const timeWindow& w);
std::u16string termlistMacItem(const basic_terminal& t);
std::u16string termlistIpItem(const basic_terminal& t);
std::u16string termlistIpLinkItem(const basic_terminal& t);
std::u16string termlistHostItem(const basic_terminal& t);
std::u16string termlistCommentItem(const basic_terminal& t);
std::u16string termlistLastloginItem(const basic_terminal& t);
std::u16string termlistVersionItem(const basic_terminal& t);
std::u16string termlistRow(const basic_terminal& t, const timeWindow& w);
std::u16string termlistOption(const basic_terminal& t, bool current, const timeWindow& w);
std::u16string termlistMenu();
// Puts the list menu into menu.checkmenu of the main page.
void buildColumnsMenu();

namespace terminals_list {
// While the utilities are shown the widget stays in the page, hidden, rows and all; rebuild() shows it again.
// What its rows showed is noted by noteHidden(), to be called before anything else changes a terminal: the
// switch calls it once the page has what it showed (setAside and rebuild call it too).
void hide();
void noteHidden();
// Before the main page is rebuilt: its widget, rows and all, is taken out and held, and rebuild() puts it back.
void setAside();
// The list of the visible terminals: a widget kept out of view comes back with only the rows whose terminals
// changed meanwhile made again, when it holds the same terminals in the same order; else the rows are made anew.
void rebuild();
void findItem(terminal* t);
void selectItem(HELEMENT item);
bool findItemByTerminal(htmlayout::dom::element& out, const terminal* t);
void scrollToCurrent();
void insertItem(terminal* t);
void addTerminal(terminal* t);
void updateTerminal(terminal* t);
void setPlatformImage(terminal* t, HELEMENT item);
void setConfigImage(terminal* t, HELEMENT item);
void setAccessTime(terminal* t, HELEMENT item);
void refreshItems();
void refreshAccessTimes();
void refreshAll();
void setOnlineClass(HELEMENT item, bool online);
void setTerminalOnline(terminal* t, bool online);
// The links of an item (the web interface and remote control): on only in the row of the terminal the editor
// shows. Every operation here that draws a row again keeps that row's links on.
void setRowLinks(HELEMENT item, bool on);
}  // namespace terminals_list
