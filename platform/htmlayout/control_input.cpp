// Text inputs: input (text, password), textarea and plaintext. Typing goes through `filter` (the
// characters allowed, ranges written "a~z") and `maxlength`; `readonly` refuses every change by the user.
// `novalue` is the grey text the browser shows while the value is empty; it never is the value.
#include "platform/htmlayout/engine.h"

namespace htmlayout::engine {
namespace {

// Entries are read left to right, a range using up three characters: with "0~9." the digits match
// as a range and the dot is then compared alone. Both ends of a range are included.
bool allowed(std::u16string_view filter, char16_t c) {
  for (size_t i = 0; i < filter.size(); ++i) {
    // A `~` with nothing before or after it is an ordinary character, so "a~" allows just those
    // two.
    if (i + 2 < filter.size() && filter[i + 1] == u'~') {
      if (c >= filter[i] && c <= filter[i + 2]) return true;
      i += 2;
    } else if (filter[i] == c) {
      return true;
    }
  }
  return false;
}

// SIZE_MAX stands for no limit: a missing, empty or non-numeric attribute gives it.
size_t max_length(const hl_node* n) {
  const std::u16string* m = attr(n, "maxlength");
  if (!m || m->empty()) return SIZE_MAX;
  size_t v = 0;
  for (char16_t c : *m) {
    if (c < u'0' || c > u'9') return SIZE_MAX;
    v = v * 10 + (c - u'0');
    // Checked at each digit, so a long run of digits cannot overflow `v`.
    if (v > 1u << 24) return SIZE_MAX;
  }
  return v;
}

bool multiline(const hl_node* n) { return tag_is(n, "textarea") || tag_is(n, "plaintext"); }

struct input_ctl : event_handler {
  bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
    hl_node* n = checked(he);
    unsigned code = p.cmd & 0xFF;
    if (code == KEY_CHAR) return input_type(n, static_cast<char16_t>(p.key_code));
    if (code == KEY_DOWN && p.key_code == 8) return input_backspace(n);
    return false;
  }
};

}  // namespace

// Filters the whole proposed value, not just what was added; a read-only input gives back
// `current`.
std::u16string input_accept(const hl_node* n, std::u16string_view current, std::u16string_view value) {
  if (n->states & STATE_READONLY) return std::u16string(current);
  const std::u16string* filter = attr(n, "filter");
  std::u16string out;
  for (char16_t c : value) {
    // Dropping the carriage return turns CR LF into a single line feed in multiline inputs.
    if (c == u'\r' || (c == u'\n' && !multiline(n))) continue;
    if (c < 0x20 && c != u'\n' && c != u'\t') continue;
    if (filter && !filter->empty() && !allowed(*filter, c)) continue;
    out.push_back(c);
  }
  size_t max = max_length(n);
  if (out.size() > max) out.resize(max);
  return out;
}

bool input_type(hl_node* n, char16_t ch) {
  if (!n || is_disabled(n) || ch == 0) return false;
  // Must come before input_accept, which drops carriage returns.
  if (ch == u'\r') ch = u'\n';
  std::u16string want = n->text + ch;
  std::u16string got = input_accept(n, n->text, want);
  // Nothing gained means no event: at maxlength 3, "abc" plus "d" is cut back to "abc".
  if (got == n->text) return false;
  set_value(n, got);
  send_behavior_event(n, EDIT_VALUE_CHANGED, n, BY_INS_CHAR);
  return true;
}

bool input_backspace(hl_node* n) {
  if (!n || is_disabled(n) || (n->states & STATE_READONLY) || n->text.empty()) return false;
  std::u16string v = n->text;
  v.pop_back();
  // A character outside the BMP is two units; once its low surrogate is popped, the high one must
  // go too.
  if (!v.empty() && v.back() >= 0xD800 && v.back() <= 0xDBFF) v.pop_back();
  set_value(n, v);
  send_behavior_event(n, EDIT_VALUE_CHANGED, n, BY_DEL_CHAR);
  return true;
}

event_handler* input_control() {
  static input_ctl c;
  return &c;
}

}  // namespace htmlayout::engine
