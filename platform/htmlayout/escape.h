// Escaping of outside text (terminal facts, file names, option values, log lines, network replies) for
// the markup the pages build, so that such text can never become markup in the page or in the browser.
#ifndef VX_HTMLAYOUT_ESCAPE_H
#define VX_HTMLAYOUT_ESCAPE_H

#include <string>
#include <string_view>

namespace htmlayout {

// & < > " ' as character references; fit for text content and for quoted attribute values.
std::u16string html_escape(std::u16string_view text);
std::string html_escape(std::string_view utf8);

}  // namespace htmlayout

#endif
