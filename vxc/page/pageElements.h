// Page element helpers: the main page's root, every element a selector matches, read input fields, and switch
// classes, states and display of the elements of a window's page in one call.
#pragma once

#include "common/consoleMessages.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The root element of the main window's page; empty before the page is loaded.
htmlayout::dom::element mainRoot();
// The first element of the main page that the selector matches; when the page or the element is missing, an
// empty element and an error line of source at line in vxc.log.
htmlayout::dom::element findInMainPage(const char* selector, const char* source, int line);

// The editor's tab that shows a panel ("panel-templates"), looked for among the tabs only (the terminal list
// before them holds most of the page); empty when there is none.
htmlayout::dom::element tabOfPanel(const char* panel);

// Collects every element a selector matches, in document order, as held references.
class find_all_to_vector : public htmlayout::dom::callback {
 public:
  bool on_element(HELEMENT he) override;
  std::vector<htmlayout::dom::element> elements;
};
// Every element below in (not in itself) that the selector matches, in document order; none for an empty in.
std::vector<htmlayout::dom::element> findAll(htmlayout::dom::element in, const char* selector);

// Enables or disables the element and updates it at once; nothing for an empty element.
void setEnabled(htmlayout::dom::element e, bool enabled);
// Whether the element is checked; false for an empty element.
bool isChecked(const htmlayout::dom::element& e);
// Sets the element's style "display" (or "block" / "none") and updates it at once; nothing for an empty element.
void setDisplay(htmlayout::dom::element e, const char16_t* value);
void setDisplay(htmlayout::dom::element e, bool shown);

// The text of the first element of hwnd's page matching the selector, cut at 63 units and ended with 0.
// False with a report when the page root or the element is missing; the buffer is then unchanged.
bool getInputText(char16_t (&out)[64], const char* selector, HWND hwnd);

// The text of "input#tftpPrefix" of the main page as bytes: at most 127 and a terminating 0. Text that
// is not plain ASCII is refused with a report (false, buffer unchanged): a prefix is part of a path
// and of a boot file's lines, and cutting a letter to its low byte can make a separator or a line feed.
bool win_getTftpPrefix(char (&out)[128]);

// The text of the first element of the main page matching the selector, as a whole dotted IPv4
// address (the first number in the lowest byte). False with a report when it cannot be read or parsed.
bool win_getInputIP(std::uint32_t* out, const char* selector);

// Sets the attribute "class" of the first matching element of the main page.
bool win_setElementClass(const char* selector, const char16_t* cls);

// Sets and clears state bits of the first matching element of the main page, updating it at once.
bool win_setElementState(const char* selector, unsigned bitsToSet, unsigned bitsToClear);

// Whether "button#radioInterfacesList" of the main page is checked; false when missing (reported).
bool win_isInterfacesListChecked();

// The first element matching the selector below the main window's root; empty when there is none.
htmlayout::dom::element mainPageElement(const char* selector);
// Replaces the element's content with the page text; an empty text empties the element.
void setContentHtml(htmlayout::dom::element& e, const std::u16string& html);

// Makes the row the current row of its table through the table's behavior (a "sel-grid" answers; anything
// else leaves the call unanswered).
void callParentBehaviorMethod(htmlayout::dom::element row);
