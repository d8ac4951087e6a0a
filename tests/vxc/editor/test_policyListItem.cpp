// The items of the editors' template and connection lists, byte for byte, with outside text escaped.
#include "common/CLSI.h"
#include "vxc/editor/policyListItem.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds small template and connection files in memory, renders each as a list item and compares
// the whole HTML string, so a changed space, tab or newline fails a test. The first two tests go
// through the template and connection renderers, and the third feeds markup characters through the
// connection one. The last two call policyListItemHtml directly with literal arguments. Each test
// makes its own data, so their order doesn't matter.
TEST(policyListItem, templateItems) {
  GUITemplatesFile empty("T");
  GUITemplatesFile two("Office");
  // "video" is set before "language" and is expected first, which pins the order of setting rather
  // than alphabetical order.
  two.set("video", u"auto", nullptr);
  two.set("language", u"ru", nullptr);
  GUITemplatesFile four("Big");
  for (const char* key : {"a", "b", "c", "d"}) four.set(key, u"1", nullptr);
  // Exactly three options is the boundary case: the third line ends in " ... " even though nothing
  // follows it. With four, a to d, the output is the same shape and d is left out.
  GUITemplatesFile three("Three");
  for (const char* key : {"a", "b", "c"}) three.set(key, u"2", nullptr);

  // Rows point at the local files above, which must outlive the loop. An extraClass of "" or
  // nullptr must add neither a class nor a titleid attribute.
  struct row {
    const GUITemplatesFile* file;
    bool asSource;
    const char* extraClass;
    std::string html;
  } rows[] = {
      {&empty, false, "",
       "<li  class = \"template\" id=\"template\"  file=\"T\">\n"
       "\t<img src=\"template_l.png\" alt=\"\">\n"
       "\t<div class=\"policontext\">\n"
       "\t\t<label>T</label>\n"
       "\t</div>\n"
       "</li>\n"},
      {&empty, true, nullptr,
       "<li  class = \"template\" id=\"sourcetemplate\"  file=\"T\">\n"
       "\t<img src=\"template_l.png\" alt=\"\">\n"
       "\t<div class=\"policontext\">\n"
       "\t\t<label>T</label>\n"
       "\t</div>\n"
       "</li>\n"},
      {&two, false, "error_ver",
       "<li  class = \"template error_ver\" id=\"template\" titleid = \"error_curr\"  file=\"Office\">\n"
       "\t<img src=\"template_l.png\" alt=\"\">\n"
       "\t<div class=\"policontext\">\n"
       "\t\t<label>Office</label>\n"
       "<p>video=auto</p>\n"
       "<p>language=ru</p>\n"
       "\t</div>\n"
       "</li>\n"},
      {&three, false, "",
       "<li  class = \"template\" id=\"template\"  file=\"Three\">\n"
       "\t<img src=\"template_l.png\" alt=\"\">\n"
       "\t<div class=\"policontext\">\n"
       "\t\t<label>Three</label>\n"
       "<p>a=2</p>\n<p>b=2</p>\n<p>c=2 ... </p>\n"
       "\t</div>\n"
       "</li>\n"},
      {&four, true, "error_curr",
       "<li  class = \"template error_curr\" id=\"sourcetemplate\" titleid = \"error_curr\"  file=\"Big\">\n"
       "\t<img src=\"template_l.png\" alt=\"\">\n"
       "\t<div class=\"policontext\">\n"
       "\t\t<label>Big</label>\n"
       "<p>a=1</p>\n<p>b=1</p>\n<p>c=1 ... </p>\n"
       "\t</div>\n"
       "</li>\n"},
  };
  for (const row& r : rows) {
    // Two rows share the name "T", so a failure there is told apart by the id, "template" or
    // "sourcetemplate".
    SCOPED_TRACE(r.file->name);
    EXPECT_EQ(templateListItemHtml(*r.file, r.asSource, r.extraClass), r.html);
  }
}

TEST(policyListItem, connectionItems) {
  GUIConnectionsFile plain("rdp1");
  // Without a displayName the label falls back to the file's name, rdp1.
  plain.set("server", u"ts1", nullptr);
  GUIConnectionsFile named("rdp2");
  named.set("displayName", u"Бухгалтерия", nullptr);

  EXPECT_EQ(connectionListItemHtml(plain, "", false),
            "<li  class = \"connection\" id=\"connection\" draggable=\"true\" file=\"rdp1\">\n"
            "\t<img src=\"connection.png\" alt=\"\">\n"
            "\t<div class=\"policontext\">\n"
            "\t\t<label>rdp1</label>\n"
            "<p>server=ts1</p>\n"
            "\t</div>\n"
            "</li>\n");
  // Here displayName replaces rdp2 in the label but is still listed as an option, while the file
  // attribute keeps rdp2. The UTF-16 value must come out as UTF-8: its 11 Cyrillic letters become
  // 22 bytes, beginning with D0 91.
  EXPECT_EQ(
      connectionListItemHtml(named, "error_curr", true),
      "<li  class = \"M2_connection error_curr\" id=\"M2_connection\" titleid = \"error_curr\" draggable=\"true\" file=\"rdp2\">\n"
      "\t<img src=\"connection.png\" alt=\"\">\n"
      "\t<div class=\"policontext\">\n"
      "\t\t<label>\xD0\x91\xD1\x83\xD1\x85\xD0\xB3\xD0\xB0\xD0\xBB\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8\xD1\x8F</label>\n"
      "<p>displayName=\xD0\x91\xD1\x83\xD1\x85\xD0\xB3\xD0\xB0\xD0\xBB\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8\xD1\x8F</p>\n"
      "\t</div>\n"
      "</li>\n");
}

// Names, keys and values are written by whoever edits the files; none of them may become markup.
TEST(policyListItem, outsideTextIsEscaped) {
  // The ampersand must be escaped once only: replacing it after the angle brackets would turn &lt;
  // into &amp;lt;.
  GUIConnectionsFile c("a\"b&<c>");
  c.set("displayName", u"<script>alert('x')</script>", nullptr);
  // The quote and bracket in the value would end an attribute and open a tag if copied raw; the
  // key has its own bracket because keys are escaped too.
  c.set("k<y", u"v\"><img src=x>", nullptr);
  const std::string html = connectionListItemHtml(c, "", false);
  EXPECT_EQ(html, "<li  class = \"connection\" id=\"connection\" draggable=\"true\" file=\"a&quot;b&amp;&lt;c&gt;\">\n"
                  "\t<img src=\"connection.png\" alt=\"\">\n"
                  "\t<div class=\"policontext\">\n"
                  "\t\t<label>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</label>\n"
                  "<p>displayName=&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</p>\n"
                  "<p>k&lt;y=v&quot;&gt;&lt;img src=x&gt;</p>\n"
                  "\t</div>\n"
                  "</li>\n");
}

TEST(policyListItem, noOptionList) {
  // A null option list gives the label with no option lines, and the empty attribute text leaves
  // two spaces before file.
  EXPECT_EQ(policyListItemHtml("x", "y", "i.png", "", "f", "l", nullptr),
            "<li  class = \"x\" id=\"y\"  file=\"f\">\n\t<img src=\"i.png\" alt=\"\">\n\t<div class=\"policontext\">\n"
            "\t\t<label>l</label>\n\t</div>\n</li>\n");
}

// An icon that alone tells something is named by it; a drawn one says nothing (the label beside it names the item).
TEST(policyListItem, iconText) {
  // The optional last argument fills alt; the test above omits it and gets an empty alt.
  EXPECT_EQ(
      policyListItemHtml("x", "y", "i.png", "", "f", "l", nullptr, "Own"),
      "<li  class = \"x\" id=\"y\"  file=\"f\">\n\t<img src=\"i.png\" alt=\"Own\">\n\t<div class=\"policontext\">\n"
      "\t\t<label>l</label>\n\t</div>\n</li>\n");
}

}  // namespace
