/*
 * Builds the HTML of one list item for a template or connection file. The two public wrappers pick
 * the class, id, icon and extra attributes, and policyListItemHtml writes these around the file
 * name, the label and a short preview of options. The finished text is UTF-8, so option values are
 * converted from wide text on the way.
 */
#include "vxc/editor/policyListItem.h"

#include "common/CLSI.h"
#include "common/optionList.h"
#include "common/textEncoding.h"
#include "vxc/page/markupWriter.h"

namespace {

constexpr std::uint32_t kPreviewOptions = 3;
// The trailing space lets another attribute follow directly, as "draggable" does in
// connectionListItemHtml.
constexpr const char* kErrorTooltip = "titleid = \"error_curr\" ";

// "template" with "error_ver" gives "template error_ver"; a null or empty extra class leaves the
// word alone, without a trailing space.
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
                               const char* file, const char* label, const optionList* options, const char* imageText) {
  // Class, id, image and the extra attributes are the callers' own; file names, labels and options are outside
  // text, which the writer escapes.
  markupWriter8 w;
  w.open("li").rawAttrs(std::string("  class = \"") + (cssClass ? cssClass : "") + "\" id=\"" + (id ? id : "") + "\" ");
  w.rawAttrs(extraAttributes ? extraAttributes : "").attr("file", file ? file : "").raw("\n\t");
  w.single("img").attr("src", image ? image : "").attr("alt", imageText ? imageText : "");
  w.raw("\n\t<div class=\"policontext\">\n\t\t");
  w.element("label", label ? label : "").raw("\n");
  if (options) {
    for (std::uint32_t i = 0; i < options->count() && i < kPreviewOptions; ++i) {
      const option* o = options->at(i);
      // A null option is skipped but still uses up one of the three places, because the limit is
      // on the index.
      if (!o) continue;
      w.open("p").text(o->key.text ? o->key.text : "").text("=").text(wideToUtf8(o->value.text));
      // Only index 2 gets the dots, so a file with exactly three options shows them too.
      if (i + 1 == kPreviewOptions) w.raw(" ... ");
      w.end().raw("\n");
    }
  }
  // The div was written as raw text and is closed the same way; end() then closes the "li" the
  // writer opened.
  return w.raw("\t</div>\n").end().raw("\n").str();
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
