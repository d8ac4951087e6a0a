#include "vxc/editor/policyListItem.h"

#include "common/CLSI.h"
#include "common/optionList.h"
#include "common/textEncoding.h"
#include "platform/htmlayout/escape.h"

namespace {

constexpr std::uint32_t kPreviewOptions = 3;
constexpr const char* kErrorTooltip = "titleid = \"error_curr\" ";

std::string escaped(const char* text) { return htmlayout::html_escape(std::string_view(text ? text : "")); }

std::string classWith(const char* word, const char* extraClass) {
  std::string cls = word;
  if (extraClass && extraClass[0]) {
    cls += ' ';
    cls += extraClass;
  }
  return cls;
}

}  // namespace

std::string policyListItemHtml(const char* cssClass, const char* id, const char* image, const char* extraAttributes,
                               const char* file, const char* label, const optionList* options) {
  std::string html;
  html += "<li  class = \"";
  html += cssClass ? cssClass : "";
  html += "\" id=\"";
  html += id ? id : "";
  html += "\" ";
  html += extraAttributes ? extraAttributes : "";
  html += " file=\"";
  html += escaped(file);
  html += "\">\n\t<img src=\"";
  html += image ? image : "";
  html += "\">\n\t<div class=\"policontext\">\n\t\t<label>";
  html += escaped(label);
  html += "</label>\n";
  if (options) {
    for (std::uint32_t i = 0; i < options->count() && i < kPreviewOptions; ++i) {
      const option* o = options->at(i);
      if (!o) continue;
      html += "<p>";
      html += escaped(o->key.text);
      html += '=';
      html += htmlayout::html_escape(wideToUtf8(o->value.text));
      if (i + 1 == kPreviewOptions) html += " ... ";
      html += "</p>\n";
    }
  }
  html += "\t</div>\n</li>\n";
  return html;
}

std::string templateListItemHtml(const GUITemplatesFile& file, bool asSource, const char* extraClass) {
  const bool marked = extraClass && extraClass[0];
  return policyListItemHtml(classWith("template", extraClass).c_str(), asSource ? "sourcetemplate" : "template",
                            "template_l.png", marked ? kErrorTooltip : "", file.name, file.name, &file);
}

std::string connectionListItemHtml(const GUIConnectionsFile& file, const char* extraClass, bool monitor2) {
  const char* word = monitor2 ? "M2_connection" : "connection";
  const bool marked = extraClass && extraClass[0];
  const std::string label = wideToUtf8(file.displayName().text);
  // The browser mirror lets only what carries "draggable" be dragged onto the screens.
  const std::string extra = std::string(marked ? kErrorTooltip : "") + "draggable=\"true\"";
  return policyListItemHtml(classWith(word, extraClass).c_str(), word, "connection.png", extra.c_str(), file.name,
                            label.c_str(), &file);
}
