// Page element helpers. Each finds the window's page root, then the first element matching a selector,
// acts on it, and releases both references on every path.
#include "vxc/page/pageElements.h"

#include "common/ipv4Text.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
namespace {

constexpr const char* kSource = "win32";

// The root and the first matching element, each held for the scope; reports with the caller's lines.
class PageElement {
 public:
  // Either failure logs one line and leaves get() null, so callers test only that; the two line
  // numbers show in the log which step failed.
  PageElement(HWND hwnd, const char* selector, int noRootLine, int noElementLine) {
    if (HTMLayoutGetRootElement(hwnd, &root_) != HLDOM_OK || !root_) {
      // Reset because the destructor releases whatever is not null, and no reference has been
      // taken yet.
      root_ = nullptr;
      vxcLogError(kSource, noRootLine);
      return;
    }
    HTMLayout_UseElement(root_);
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(
        root_, selector ? selector : "",
        [](HELEMENT he, void* param) {
          *static_cast<HELEMENT*>(param) = he;
          // True stops the search, so the first match stays in found; false would let later
          // matches overwrite it.
          return true;
        },
        &found);
    if (!found) {
      vxcLogError(kSource, noElementLine);
      return;
    }
    HTMLayout_UseElement(found);
    element_ = found;
  }
  ~PageElement() {
    if (element_) HTMLayout_UnuseElement(element_);
    if (root_) HTMLayout_UnuseElement(root_);
  }
  // A copy would release the same two references a second time.
  PageElement(const PageElement&) = delete;
  PageElement& operator=(const PageElement&) = delete;

  HELEMENT get() const { return element_; }

 private:
  HELEMENT root_ = nullptr;
  HELEMENT element_ = nullptr;
};

bool readText(char16_t (&out)[64], const char* selector, HWND hwnd) {
  PageElement e(hwnd, selector, 122, 125);
  if (!e.get()) return false;
  HTMLayoutGetElementInnerText16(
      e.get(),
      [](const HLCHAR* text, unsigned length, void* param) {
        char16_t* dst = static_cast<char16_t*>(param);
        // Leaves room for the terminator: a text of 70 units keeps its first 63 and gets the 0 at
        // index 63, and an empty text gets it at index 0.
        unsigned n = length < 63 ? length : 63;
        for (unsigned i = 0; i < n; ++i) dst[i] = text[i];
        dst[n] = 0;
      },
      out);
  return true;
}

}  // namespace

bool getInputText(char16_t (&out)[64], const char* selector, HWND hwnd) { return readText(out, selector, hwnd); }

bool win_getTftpPrefix(char (&out)[128]) {
  // The input holds at most 63 units, so 127 bytes always suffice.
  char16_t text[64];
  if (!readText(text, "input#tftpPrefix", vxapp::mainWindow())) return false;
  for (const char16_t* p = text; *p; ++p)
    if (*p > 0x7F) {
      vxcLogError(kSource, 128);
      return false;
    }
  // Each unit is at most 0x7F by now, so it becomes exactly one byte and no letter is lost.
  wideToNarrowN(out, 128, text);
  return true;
}

bool win_getInputIP(std::uint32_t* out, const char* selector) {
  char16_t text[64];
  // A missing element leaves two log lines, 125 from the lookup and then 134 from here, so the
  // selector's failure can be traced to this caller.
  if (!getInputText(text, selector, vxapp::mainWindow())) {
    vxcLogError(kSource, 134);
    return false;
  }
  // Parsed into a local, so a bad address leaves the caller's value alone; with a null out the
  // call only checks the text.
  std::uint32_t address = 0;
  if (!parseIPv4Wide(text, &address, nullptr)) {  // the whole text, nothing after the fourth number
    vxcLogError(kSource, 135);
    return false;
  }
  if (out) *out = address;
  return true;
}

bool win_setElementClass(const char* selector, const char16_t* cls) {
  PageElement e(vxapp::mainWindow(), selector, 74, 77);
  if (!e.get()) return false;
  // Replaces the whole attribute, so classes the element should keep must be part of cls; null
  // writes an empty class.
  return HTMLayoutSetAttributeByName(e.get(), "class", cls ? cls : u"") == HLDOM_OK;
}

bool win_setElementState(const char* selector, unsigned bitsToSet, unsigned bitsToClear) {
  PageElement e(vxapp::mainWindow(), selector, 109, 112);
  if (!e.get()) return false;
  return HTMLayoutSetElementState(e.get(), bitsToSet, bitsToClear, true) == HLDOM_OK;
}

bool win_isInterfacesListChecked() {
  PageElement e(vxapp::mainWindow(), "button#radioInterfacesList", 98, 101);
  if (!e.get()) return false;
  // Starts at 0 so that a state that could not be read counts as not checked.
  unsigned state = 0;
  HTMLayoutGetElementState(e.get(), &state);
  return (state & STATE_CHECKED) != 0;
}

// The first element matching the selector below the main window's root; empty when there is none.
htmlayout::dom::element mainRoot() { return htmlayout::dom::element::root_element(vxapp::mainWindow()); }

htmlayout::dom::element findInMainPage(const char* selector, const char* source, int line) {
  htmlayout::dom::element root = mainRoot();
  // The selector goes in as an argument of "%s", not as the format itself, so a percent sign in it
  // is not taken for a conversion.
  htmlayout::dom::element found = root ? root.find_first("%s", selector) : htmlayout::dom::element();
  if (!found) vxcLogError(source, line);
  return found;
}

htmlayout::dom::element tabOfPanel(const char* panel) {
  htmlayout::dom::element tabs = mainRoot().find_first("div#main_tabs");
  // For "panel-templates" the selector becomes div[panel=panel-templates]. The value is put in
  // unquoted, so panel must be a plain name.
  return tabs ? tabs.find_first("div[panel=%s]", panel) : htmlayout::dom::element();
}

bool find_all_to_vector::on_element(HELEMENT he) {
  elements.emplace_back(he);
  // False keeps the enumeration going; true would end it after the first match.
  return false;
}

std::vector<htmlayout::dom::element> findAll(htmlayout::dom::element in, const char* selector) {
  find_all_to_vector found;
  if (in) in.find_all(&found, "%s", selector);
  // A member of a local is not moved by a plain return, so without std::move the vector would be
  // copied, with a new reference taken for each element.
  return std::move(found.elements);
}

void setEnabled(htmlayout::dom::element e, bool enabled) {
  // The first argument holds the bits to set, the second those to clear: enabling passes 0 and
  // STATE_DISABLED, disabling the reverse.
  if (e) e.set_state(enabled ? 0 : STATE_DISABLED, enabled ? STATE_DISABLED : 0, true);
}

bool isChecked(const htmlayout::dom::element& e) { return e && e.get_state(STATE_CHECKED); }

void setDisplay(htmlayout::dom::element e, const char16_t* value) {
  if (!e) return;
  e.set_style_attribute("display", value);
  e.update(true);
}

// Showing always means "block"; an element laid out otherwise needs the text overload. That one
// takes char16_t text: a narrow literal such as "none" would convert to bool, land here and show
// the element.
void setDisplay(htmlayout::dom::element e, bool shown) { setDisplay(e, shown ? u"block" : u"none"); }

htmlayout::dom::element mainPageElement(const char* selector) {
  htmlayout::dom::element root = mainRoot();
  if (!root) return {};
  return root.find_first("%s", selector);
}

// Replaces the element's content with the page text; an empty text empties the element.
void setContentHtml(htmlayout::dom::element& e, const std::u16string& html) {
  const std::string utf8 = wideToUtf8(html);
  if (utf8.empty()) {
    e.set_text(u"", 0);
  } else {
    e.set_html(utf8, SIH_REPLACE_CONTENT);
  }
}

void callParentBehaviorMethod(htmlayout::dom::element row) {
  // Only the direct parent is asked, so the behavior has to sit on the element that immediately
  // holds the row.
  htmlayout::dom::element table = row ? row.parent() : htmlayout::dom::element();
  if (!table) return;
  METHOD_ROW_PARAMS params{{GRID_SELECT_ROW}, row};
  // The call takes the common base, whose method id tells the behavior that the row parameter
  // follows it.
  HTMLayoutCallBehaviorMethod(table, &params.base);
}
