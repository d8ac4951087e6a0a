// C++ view of the page: an element value that holds a reference to its engine element, the element
// enumeration callback and the comparator used for sorting children.
#ifndef VX_HTMLAYOUT_DOM_HPP
#define VX_HTMLAYOUT_DOM_HPP

#include "platform/htmlayout/htmlayout.h"

#include <string>

namespace htmlayout {
namespace dom {

class element;

// Receives the elements of a selection in document order; answer true to stop the enumeration.
struct callback {
  virtual bool on_element(HELEMENT he) = 0;
  virtual ~callback() = default;
};

class element {
 public:
  // Orders two elements for element::sort; negative, zero or positive.
  struct comparator {
    virtual ~comparator() = default;
    virtual int compare(const element& e1, const element& e2) = 0;
  };

  element() = default;
  element(HELEMENT h);  // NOLINT: handles convert implicitly, as the flat calls hand them out
  element(const element& e);
  element(element&& e) noexcept;
  element& operator=(const element& e);
  element& operator=(element&& e) noexcept;
  element& operator=(HELEMENT h);
  ~element();

  static element root_element(HWND hwnd);
  // A new detached element; it lives as long as an element value holds it or a page contains it.
  static element create(const char* tagname, const char16_t* text = nullptr);

  bool is_valid() const { return he_ != nullptr; }
  explicit operator bool() const { return is_valid(); }
  operator HELEMENT() const { return he_; }
  HELEMENT get_handle() const { return he_; }
  bool operator==(const element& o) const { return he_ == o.he_; }
  bool operator==(HELEMENT h) const { return he_ == h; }

  // ---- navigation ----
  element root() const;
  element parent() const;
  unsigned children_count() const;
  element child(unsigned index) const;
  element next_sibling() const;
  element prev_sibling() const;
  unsigned index() const;
  const char* get_element_type() const;  // lower-case tag name, "" for none
  unsigned get_element_uid() const;
  HWND get_element_hwnd(bool root_window = true) const;

  // ---- selection; the selector is formatted printf-style ----
  element find_first(const char* selector, ...) const __attribute__((format(printf, 2, 3)));
  void find_all(callback* cb, const char* selector, ...) const __attribute__((format(printf, 3, 4)));
  // The element itself or its nearest ancestor matching the selector; depth 0 is unlimited.
  element select_parent(const char* selector, unsigned depth = 0) const;
  bool test(const char* selector) const;

  // ---- attributes ----
  const char16_t* get_attribute(const char* name) const;  // null when missing
  std::u16string attribute(const char* name, const char16_t* default_value = u"") const;
  bool set_attribute(const char* name, const char16_t* value);  // null removes
  bool remove_attribute(const char* name);
  unsigned get_attribute_count() const;
  std::string get_attribute_name(unsigned n) const;
  const char16_t* get_attribute(unsigned n) const;
  bool get_style_attribute(const char* name, std::u16string& out) const;
  bool set_style_attribute(const char* name, const char16_t* value);

  // ---- states ----
  unsigned get_state() const;
  bool get_state(unsigned bits) const { return (get_state() & bits) != 0; }
  bool set_state(unsigned bits_to_set, unsigned bits_to_clear = 0, bool update = true);
  bool enabled() const;  // neither the element nor a container of it is disabled

  // ---- content ----
  std::u16string text() const;
  std::string utf8_text() const;
  bool set_text(const char16_t* text, size_t length);
  bool set_text(const std::u16string& text) { return set_text(text.data(), text.size()); }
  std::string get_html(bool outer = true) const;
  bool set_html(const unsigned char* html, size_t length, int where = SIH_REPLACE_CONTENT);
  bool set_html(const std::string& html, int where = SIH_REPLACE_CONTENT) {
    return set_html(reinterpret_cast<const unsigned char*>(html.data()), html.size(), where);
  }
  std::u16string get_value() const;  // inputs: the value; others: the text
  bool set_value(const std::u16string& value);

  // ---- view ----
  HL_RECT get_location(unsigned area = ROOT_RELATIVE | CONTENT_BOX) const;
  bool update(bool render_now = false) const;
  bool scroll_to_view(bool to_top = false, bool smooth = false) const;

  // ---- structure ----
  bool insert(const element& e, unsigned index);
  bool append(const element& e);
  bool detach();
  bool destroy();  // deletes the element from its page; this value becomes empty
  bool clear();    // removes every child
  bool sort(comparator& cmp, int start = 0, int end = -1);
  element clone() const;

  // ---- events ----
  bool send_event(unsigned event_code, uintptr_t reason = 0, HELEMENT source = nullptr) const;
  bool post_event(unsigned event_code, uintptr_t reason = 0, HELEMENT source = nullptr) const;
  bool call_behavior_method(METHOD_PARAMS* p) const;

 private:
  void use(HELEMENT h);
  void unuse();
  HELEMENT he_ = nullptr;
};

}  // namespace dom
}  // namespace htmlayout

#endif
