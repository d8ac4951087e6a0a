// The DHCP option editor: a modal window with one row per option code and, below it, the value editor of the
// selected option. It edits a working copy of the current terminal's own options (terminal mode) or of the
// default options; nothing reaches the option files before Save.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

// Runs the window with the row of `code` selected (0: none). True when a save happened, or the window was
// closed from its close box with changes left unsaved.
bool editDHCPOptions(std::uint32_t code, bool terminalMode);

// ---- the window's pieces, open for the tests ----
bool DHCP_options_createWindow();
void dhcpOptionsDialog_loadPage();
void dhcpOptionsDialog_rowsHtml();
void dhcpOptionsDialog_selectRow();
bool dhcpOptionsDialog_onRowClick(const htmlayout::dom::element& table, const htmlayout::dom::element& row);
void dhcpOptionsDialog_uncheckRow(std::uint32_t code);
void dhcpOptionsDialog_addNewRow();
void dhcpOptionsDialog_setDirty(bool on);
bool dhcpOptionsDialog_save(bool reloadPage);
void dhcpOptionsDialog_restore(bool reloadPage);
bool dhcpOptionsDialog_onButton(const htmlayout::dom::element& button);

// ---- the value editors ----
void dhcpOptionsDialog_showEditor();
std::u16string dhcpOptionsDialog_editorHtml(const std::u16string& value, std::uint32_t type, bool automatic);
std::u16string dhcpOptionsDialog_newOptionHtml();
std::u16string dhcpOptionsDialog_captionRowHtml(const char16_t* caption, const std::u16string& content);
void dhcpOptionsDialog_setEditorEnabled(bool on);
// *length -1: nothing read (the control is off, or a number is 0).
bool dhcpOptionsDialog_readEditor(std::uint32_t code, std::uint8_t (&value)[64], std::int32_t* length,
                                  std::uint32_t* type, bool* automatic);
bool dhcpOptionsDialog_applyEditor(const htmlayout::dom::element& row);
bool dhcpOptionsDialog_onAutoToggle(const htmlayout::dom::element& source);
bool dhcpOptionsDialog_onEditChange(const htmlayout::dom::element& source);
bool dhcpOptionsDialog_onTypeChanged(const htmlayout::dom::element& source);

// The window and its state while it runs (null when none is open).
std::uint32_t dhcpOptionsDialog_selectedCode();
bool dhcpOptionsDialog_isDirty();

// The DHCP pane's entries: a new option of the current terminal, the pane's selected option, the defaults.
void addTerminalDhcpOption();
void editTerminalDhcpOption();
void setDefaultDhcpOptions();
