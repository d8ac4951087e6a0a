// The network pages of the utilities pane: the listen interfaces and their routers (utility 7), the DHCP address
// ranges (8), the DHCP ignore list (9), the search for other DHCP servers (10) and the boot type (16).
#pragma once

#include "common/MAC.h"
#include "common/sysiprange.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

struct netInterface;

// ---- listen interfaces and routers ----
std::u16string interfacesUtilityHtml();
// Fills the interfaces table of the page; the page must be in the document.
void fillInterfacesTable();
void saveInterfaces();

// ---- DHCP address ranges ----
std::u16string dhcprangesUtilityHtml();
std::u16string interfaceSelectHtml(const std::u16string& number, const std::uint32_t* chosen);
std::u16string rangeCommentHtml(const netInterface* record, std::uint32_t& firstHost, std::uint32_t& lastHost);
std::u16string rangeRowHtml(const ipRange& range, const std::u16string& number, const netInterface* record,
                            bool newRow);
// Reads the two address fields of a row (or of its field cell); false when they are no range.
bool readRangeRow(ipRange& range, htmlayout::dom::element row);
bool onRangeInterfaceChosen(htmlayout::dom::element select);
bool clearRangeRow(htmlayout::dom::element button);
void saveRanges();

// ---- DHCP ignore list ----
std::u16string ignorelistUtilityHtml();
void macOptionsHtml(std::u16string& notIgnored, std::u16string& ignored, const MAC* selected);
void refreshIgnoreWidgets(const MAC* selected);
void ignoreList_addFromList();
void ignoreList_removeFromList();
void restoreIgnoreList();
// The save button: writes the list and its flag, after asking when the file was not read whole.
void saveIgnoreList();

// ---- search for other DHCP servers ----
std::u16string seconddhcpUtilityHtml();
bool startDhcpSearch();

// ---- boot type ----
std::u16string httpbootUtilityHtml();
void saveBootType();
void restoreBootType();
