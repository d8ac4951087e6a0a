// The markup writer: values in attributes and text are escaped, elements nest and close in order.
#include "vxc/page/markupWriter.h"

#include <gtest/gtest.h>

namespace {

// Checks markupWriter and its narrow form markupWriter8, whose chained calls build up a string of
// markup. open starts an element and end closes the innermost one; the start tag takes attributes
// until content or an end follows. Values given to attr and text are escaped, while raw and
// rawAttrs go in as they stand.
struct escapeCase {
  const char16_t* value;
  const char16_t* escaped;
};

// An ampersand is escaped even where it already begins an entity: "&amp;" becomes "&amp;amp;", so
// the reader sees the value exactly as given.
const escapeCase kEscapes[] = {
    {u"plain", u"plain"},
    {u"a&b", u"a&amp;b"},
    {u"<script>", u"&lt;script&gt;"},
    {u"say \"hi\"", u"say &quot;hi&quot;"},
    {u"it's", u"it&#39;s"},
    {u"\"><img src=x onerror=alert(1)>", u"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
    {u"Терминал №1 &amp;", u"Терминал №1 &amp;amp;"},
    {u"", u""},
};

TEST(markupWriter, attributeValuesAndTextAreEscaped) {
  for (std::size_t i = 0; i < std::size(kEscapes); ++i) {
    const escapeCase& c = kEscapes[i];
    SCOPED_TRACE(i);
    markupWriter w;
    // Both quote characters are escaped everywhere, so one escaped form fits either kind of quoted
    // attribute and the text.
    w.open(u"td").attr(u"title", c.value).attrInApostrophes(u"value", c.value).text(c.value).end();
    EXPECT_EQ(w.str(),
              std::u16string(u"<td title=\"") + c.escaped + u"\" value='" + c.escaped + u"'>" + c.escaped + u"</td>");
  }
}

TEST(markupWriter, theNarrowWriterEscapesTheSameWay) {
  markupWriter8 w;
  w.open("li").attr("name", "a\"b'<&>").text("x<y & 'z'").end();
  EXPECT_EQ(w.str(), "<li name=\"a&quot;b&#39;&lt;&amp;&gt;\">x&lt;y &amp; &#39;z&#39;</li>");
}

TEST(markupWriter, elementsNestAndCloseInnermostFirst) {
  markupWriter w(u"<table>");
  w.open(u"tr").attr(u"groupid", u"3");
  w.open(u"td").element(u"b", u"<name>").raw(u"&nbsp;").end();
  // single has no closing tag, so this end closes the td, and a flag given false writes nothing.
  w.open(u"td").single(u"input").attr(u"type", u"text").flag(u"disabled").flag(u"checked", false).end();
  w.end().raw(u"</table>");
  EXPECT_EQ(w.str(), u"<table><tr groupid=\"3\"><td><b>&lt;name&gt;</b>&nbsp;</td>"
                     u"<td><input type=\"text\" disabled></td></tr></table>");
}

TEST(markupWriter, emptyElementsUnquotedTrustedAttributesAndFinish) {
  markupWriter w;
  w.open(u"div").single(u"input").attr(u"value", u"a\"b").rawAttrs(u" maxlength=15").endEmpty();
  w.open(u"button").rawAttrs(u" tabindex=4").text(u"OK");
  // finish closes what is still open, here the button and then the div.
  EXPECT_EQ(w.finish(), u"<div><input value=\"a&quot;b\" maxlength=15/><button tabindex=4>OK</button></div>");
  // Attributes outside a start tag and surplus ends write nothing.
  w.attr(u"id", u"x").rawAttrs(u" y").flag(u"z").end();
  EXPECT_EQ(w.str(), u"<div><input value=\"a&quot;b\" maxlength=15/><button tabindex=4>OK</button></div>");
}

}  // namespace
