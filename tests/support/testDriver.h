// The headless driver for UI tests: finds elements of a window's page by selector and acts on them the
// way the browser mirror reports a user's actions (so `filter`, disabled states and the controls' rules
// apply), runs what got posted, and reads the page back.
//
//   htmlayout::test::driver ui(mainWindow);
//   ui.boxes().answer(vxwin::IDYES);
//   ui.type("input#tftpIP", u"10.0.0.1");
//   ui.click("button#save_config");
//   EXPECT_EQ(ui.text("div#status"), u"Сохранено");
#ifndef VX_HTMLAYOUT_TEST_DRIVER_H
#define VX_HTMLAYOUT_TEST_DRIVER_H

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "tests/support/msgdoubles.h"

#include <memory>
#include <string>
#include <vector>

namespace htmlayout::test {

class Driver {
 public:
  explicit Driver(HWND hwnd = nullptr) : hwnd_(hwnd) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void set_window(HWND hwnd) { hwnd_ = hwnd; }
  HWND window() const { return hwnd_; }

  // ---- finding ----
  dom::element root() const;
  dom::element find(const std::string& selector) const;  // the first match, or an empty element
  std::vector<dom::element> find_all(const std::string& selector) const;
  size_t count(const std::string& selector) const { return find_all(selector).size(); }
  bool exists(const std::string& selector) const { return find(selector).is_valid(); }

  // ---- acting; false when the element is missing or takes no input ----
  bool click(const std::string& selector);
  bool click(const dom::element& e);
  bool double_click(const std::string& selector);
  bool context_click(const std::string& selector, bool by_key = false);
  // Types text one keystroke at a time into the element (focusing it first); true when every
  // character was taken.
  bool type(const std::string& selector, const std::u16string& text);
  // The browser's way: the whole new value at once, through the same rules.
  bool set_value(const std::string& selector, const std::u16string& value);
  bool backspace(const std::string& selector, unsigned times = 1);
  // Chooses the option (a selector inside the select or widget) of a dropdown select or a list widget.
  bool choose(const std::string& select, const std::string& option);
  bool choose_text(const std::string& select, const std::u16string& option_text);
  // Clicks a check box or radio when its checked state differs from `on`.
  bool check(const std::string& selector, bool on = true);
  // Drags an element onto another (appended at `index`, at the end when -1).
  bool drag(const std::string& from, const std::string& onto, int index = -1);
  bool drag(const dom::element& from, const dom::element& onto, int index = -1);
  // Keys go to the element, or to the focused element when the selector is empty.
  bool key(unsigned key_code, unsigned alt_state = 0, const std::string& selector = std::string());
  bool enter(const std::string& selector = std::string()) { return key(13, 0, selector); }
  bool escape(const std::string& selector = std::string()) { return key(27, 0, selector); }
  bool ctrl(char letter, const std::string& selector = std::string());
  bool wheel(const std::string& selector, int delta);
  bool scroll(const std::string& selector, unsigned command, int pos = 0);
  // Geometry as the browser would report it (the engine has no layout), e.g. after a splitter moved.
  bool set_location(const std::string& selector, const HL_RECT& rect);

  // ---- reading ----
  std::u16string text(const std::string& selector) const;
  std::u16string attribute(const std::string& selector, const char* name) const;
  bool has_attribute(const std::string& selector, const char* name) const;
  unsigned state(const std::string& selector) const;
  bool has_state(const std::string& selector, unsigned bits) const { return (state(selector) & bits) == bits; }
  std::string html(const std::string& selector, bool outer = true) const;

  // ---- running ----
  // Runs what is ready: posted engine events, posted messages, due timers. Returns how much ran.
  int pump();
  // Moves the manual clock on and runs the timers that became due.
  int advance(int64_t ms);
  // The scripted message boxes and the manual clock, installed on first use for the driver's life.
  vxwin::ScriptedMessageBoxes& boxes();
  vxwin::ManualClock& clock();

 private:
  HWND hwnd_;
  std::unique_ptr<vxwin::ScriptedMessageBoxes> boxes_;
  std::unique_ptr<vxwin::ManualClock> clock_;
};

}  // namespace htmlayout::test

#endif
