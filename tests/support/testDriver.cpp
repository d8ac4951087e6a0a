// The headless UI driver.
#include "tests/support/testDriver.h"

#include "platform/win/msgwin.h"

namespace htmlayout::test {
namespace {

// Gathers the matches of a search in the order they arrive. on_element returns false because true
// would end the search at the first match.
struct collect : dom::callback {
  std::vector<dom::element> found;
  bool on_element(HELEMENT he) override {
    found.emplace_back(he);
    return false;
  }
};

// The input functions name their target by node id, not by handle.
uint32_t id_of(const dom::element& e) { return node_id(e.get_handle()); }

}  // namespace

dom::element Driver::root() const { return dom::element::root_element(hwnd_); }

// The selector goes through "%s" because find_first takes a printf-style format, and a '%' in a
// selector would otherwise be read as a conversion. A window without a root gives an empty
// element, which the acting methods turn into false.
dom::element Driver::find(const std::string& selector) const {
  dom::element r = root();
  return r ? r.find_first("%s", selector.c_str()) : dom::element();
}

// found is a member of a local, which a plain return would copy, hence the explicit move.
std::vector<dom::element> Driver::find_all(const std::string& selector) const {
  collect c;
  dom::element r = root();
  if (r) r.find_all(&c, "%s", selector.c_str());
  return std::move(c.found);
}

bool Driver::click(const std::string& selector) { return click(find(selector)); }

bool Driver::click(const dom::element& e) { return e && input::click(hwnd_, id_of(e)); }

bool Driver::double_click(const std::string& selector) {
  dom::element e = find(selector);
  return e && input::double_click(hwnd_, id_of(e));
}

bool Driver::context_click(const std::string& selector, bool by_key) {
  dom::element e = find(selector);
  return e && input::context_click(hwnd_, id_of(e), by_key);
}

// The call stands left of && so that a refused character doesn't keep the later ones from being
// sent. Empty text gives true as long as the element exists.
bool Driver::type(const std::string& selector, const std::u16string& text) {
  dom::element e = find(selector);
  if (!e) return false;
  bool all = true;
  for (char16_t c : text) all = input::type_char(hwnd_, id_of(e), c) && all;
  return all;
}

bool Driver::set_value(const std::string& selector, const std::u16string& value) {
  dom::element e = find(selector);
  return e && input::text_input(hwnd_, id_of(e), value);
}

// Unlike type(), this stops at the first refused key (8 is the backspace key code). With times 0
// it only tells whether the element exists.
bool Driver::backspace(const std::string& selector, unsigned times) {
  dom::element e = find(selector);
  if (!e) return false;
  for (unsigned i = 0; i < times; ++i)
    if (!input::key_down(hwnd_, id_of(e), 8)) return false;
  return true;
}

// The option is searched inside the select, so the same selector matching elsewhere on the page
// does no harm.
bool Driver::choose(const std::string& select, const std::string& option) {
  dom::element s = find(select);
  if (!s) return false;
  dom::element o = s.find_first("%s", option.c_str());
  return o && input::choose_option(hwnd_, id_of(s), id_of(o));
}

// The text must match exactly, and the first of several equal options is chosen.
bool Driver::choose_text(const std::string& select, const std::u16string& option_text) {
  dom::element s = find(select);
  if (!s) return false;
  collect c;
  s.find_all(&c, "option");
  for (auto& o : c.found)
    if (o.text() == option_text) return input::choose_option(hwnd_, id_of(s), id_of(o));
  return false;
}

// An element already in the wanted state gets no click, since a click could toggle it away. The
// state is read again afterwards, so a click that was taken but changed nothing gives false.
bool Driver::check(const std::string& selector, bool on) {
  dom::element e = find(selector);
  if (!e) return false;
  if (e.get_state(STATE_CHECKED) == on) return true;
  return click(e) && e.get_state(STATE_CHECKED) == on;
}

bool Driver::drag(const std::string& from, const std::string& onto, int index) {
  return drag(find(from), find(onto), index);
}

// A negative index becomes 0x7FFFFFFF, a position past any real child, which stands for the end.
bool Driver::drag(const dom::element& from, const dom::element& onto, int index) {
  if (!from || !onto) return false;
  unsigned at = index < 0 ? 0x7FFFFFFFu : static_cast<unsigned>(index);
  return input::drag_drop(hwnd_, id_of(from), id_of(onto), at);
}

// Node id 0 stands for the focused element.
bool Driver::key(unsigned key_code, unsigned alt_state, const std::string& selector) {
  if (selector.empty()) return input::key_down(hwnd_, 0, key_code, alt_state);
  dom::element e = find(selector);
  return e && input::key_down(hwnd_, id_of(e), key_code, alt_state);
}

// Key codes of letters are their capitals' ASCII codes: 's' is 115, minus 32 gives 83, 'S'. Other
// characters pass unchanged.
bool Driver::ctrl(char letter, const std::string& selector) {
  unsigned code = static_cast<unsigned char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
  return key(code, CONTROL_KEY_PRESSED, selector);
}

bool Driver::wheel(const std::string& selector, int delta) {
  dom::element e = find(selector);
  return e && input::wheel(hwnd_, id_of(e), delta);
}

bool Driver::scroll(const std::string& selector, unsigned command, int pos) {
  dom::element e = find(selector);
  return e && input::scroll(hwnd_, id_of(e), command, pos);
}

bool Driver::set_location(const std::string& selector, const HL_RECT& rect) {
  dom::element e = find(selector);
  return e && input::set_location(hwnd_, id_of(e), rect);
}

std::u16string Driver::text(const std::string& selector) const {
  dom::element e = find(selector);
  return e ? e.text() : std::u16string();
}

std::u16string Driver::attribute(const std::string& selector, const char* name) const {
  dom::element e = find(selector);
  return e ? e.attribute(name) : std::u16string();
}

bool Driver::has_attribute(const std::string& selector, const char* name) const {
  dom::element e = find(selector);
  return e && e.get_attribute(name) != nullptr;
}

unsigned Driver::state(const std::string& selector) const {
  dom::element e = find(selector);
  return e ? e.get_state() : 0;
}

std::string Driver::html(const std::string& selector, bool outer) const {
  dom::element e = find(selector);
  return e ? e.get_html(outer) : std::string();
}

// Handlers may post more work, so rounds repeat until one runs nothing: rounds of 3, 1 and 0
// return 4. Work that posts itself again in each round would keep this from returning.
int Driver::pump() {
  int total = 0;
  for (;;) {
    int n = static_cast<int>(pump_posted()) + vxwin::pumpMessages();
    if (n == 0) return total;
    total += n;
  }
}

// The clock moves first, so that the pump finds the timers already due.
int Driver::advance(int64_t ms) {
  clock().advance(ms);
  return pump();
}

// Built on the first call, so a test calls this before the action whose box it wants answered.
vxwin::ScriptedMessageBoxes& Driver::boxes() {
  if (!boxes_) boxes_ = std::make_unique<vxwin::ScriptedMessageBoxes>();
  return *boxes_;
}

vxwin::ManualClock& Driver::clock() {
  if (!clock_) clock_ = std::make_unique<vxwin::ManualClock>();
  return *clock_;
}

}  // namespace htmlayout::test
