// Markup escaping of outside text.
#include "platform/htmlayout/escape.h"

namespace htmlayout {
namespace {

// Builds an escaped copy of the text in one pass, unit by unit; both public overloads only choose
// the character type.
template <class C>
std::basic_string<C> escape(std::basic_string_view<C> text) {
  std::basic_string<C> out;
  out.reserve(text.size());
  auto put = [&](const char* s) {
    for (; *s; ++s) out.push_back(static_cast<C>(*s));
  };
  // Written references are not scanned again, but input already escaped is escaped once more: &lt;
  // becomes &amp;lt;.
  for (C c : text) {
    switch (c) {
      case C('&'): put("&amp;"); break;
      case C('<'): put("&lt;"); break;
      case C('>'): put("&gt;"); break;
      case C('"'): put("&quot;"); break;
      case C('\''): put("&#39;"); break;
      // UTF-8 multibyte units and UTF-16 surrogates never equal the ASCII cases, so they pass
      // through unchanged.
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::u16string html_escape(std::u16string_view text) { return escape(text); }
std::string html_escape(std::string_view utf8) { return escape(utf8); }

}  // namespace htmlayout
