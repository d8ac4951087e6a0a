// The tolerant parser: the markup the pages write, and bad markup, give the trees below.
#include "pageFixture.h"

namespace {

using vxtest::Page;

struct ParseCase {
  const char* name;
  const char* html;
  const char* tree;  // dump of the whole document
};

const ParseCase kParseCases[] = {
    {"no html or head start tags", "<style>a{}</style><menu></menu><body><p>x</p></body>",
     "html{style{\"a{}\"} menu body{p{\"x\"}}}"},
    {"menu stays inside head", "<html><head><style></style><menu id=m><li>a</li></menu></head><body></body></html>",
     "html{head{style menu[id=m]{li{\"a\"}}} body}"},
    {"html attributes kept, no nesting", "<html lang=ru><body>t</body></html>", "html[lang=ru]{body{\"t\"}}"},
    {"unclosed cells and rows", "<table><tr><td>1<td>2<tr><td>3</table>",
     "html{table{tr{td{\"1\"} td{\"2\"}} tr{td{\"3\"}}}}"},
    {"unclosed list items", "<ul><li>a<li>b<ul><li>c</ul><li>d</ul>",
     "html{ul{li{\"a\"} li{\"b\" ul{li{\"c\"}}} li{\"d\"}}}"},
    {"unclosed options", "<select><option>a<option selected>b</select>",
     "html{select{caption{\"b\"} option{\"a\"} option[selected]{\"b\"}}}"},
    {"row markup written inside a div that is inside a cell",
     "<table><tr><td><div>a</td></tr><tr><td>b</div></td></tr></table>",
     "html{table{tr{td{div{\"a\"}}} tr{td{\"b\"}}}}"},
    {"row markup inside a div outside any table stays in the div", "<div>a</td></tr><tr><td>b</div>",
     "html{div{\"a\" tr{td{\"b\"}}}}"},
    {"a list inside a table cell is not moved out", "<table><tr><td><ul><li>x</ul></td></tr></table>",
     "html{table{tr{td{ul{li{\"x\"}}}}}}"},
    {"a list directly in a table is not moved out", "<table><ul><li>x</ul><tr><td>y</table>",
     "html{table{ul{li{\"x\"}} tr{td{\"y\"}}}}"},
    {"blanks around =, single quotes, unquoted and bare attributes",
     "<input type = 'text' id=a1 disabled  value = \"v w\" novalue=' '>",
     "html{input[type=text,id=a1,disabled,value=v w,novalue= ]{\"v w\"}}"},
    {"upper-case tags and attribute names", "<DIV ID=x><B>t</B></DIV>", "html{div[ID=x]{b{\"t\"}}}"},
    {"custom elements",
     "<widget type=select><option>a</option></widget><plaintext>x<y></plaintext><popup id=p>q</popup>",
     "html{widget[type=select]{option{\"a\"}} plaintext{\"x<y>\"} popup[id=p]{\"q\"}}"},
    {"frameset with splitter and code and caption",
     "<frameset cols='1,*'><div/><splitter/><div/></frameset><code>c</code>",
     "html{frameset[cols=1,*]{div splitter div} code{\"c\"}}"},
    {"character references", "<p title='&lt;&amp;&#x41;'>&laquo;&nbsp;&#1071;&bogus; &amp</p>",
     "html{p[title=<&A]{\"«\u00a0Я&bogus; &amp\"}}"},
    {"dot class and hash id short forms", "<div.roundblock>x</div><div .a .b #i>y</div>",
     "html{div[class=roundblock]{\"x\"} div[id=i,class=a b]{\"y\"}}"},
    {"void elements and self-closing tags", "<p>a<br>b<img src=i.png><span/>c</p>",
     "html{p{\"a\" br \"b\" img[src=i.png] span \"c\"}}"},
    {"stray end tags are dropped", "</div><b>x</i></b></p>", "html{b{\"x\"}}"},
    {"an unfinished tag at the end", "<div>a<span class=", "html{div{\"a\" span[class]}}"},
    {"a lone < is text", "a < b <3 c", "html{\"a < b <3 c\"}"},
    {"comments, doctype and processing instructions vanish", "<!DOCTYPE html><!-- c --><?x?><i>t</i><!-- open",
     "html{i{\"t\"}}"},
    {"style text is not markup", "<style>a > b { behavior: tabs } </p></style><p>x</p>",
     "html{style{\"a > b { behavior: tabs } </p>\"} p{\"x\"}}"},
    {"a duplicated attribute keeps the first", "<a id=1 id=2 href=x>l</a>", "html{a[id=1,href=x]{\"l\"}}"},
    {"duplicate ids are kept", "<i id=d>1</i><i id=d>2</i>", "html{i[id=d]{\"1\"} i[id=d]{\"2\"}}"},
    {"an empty document", "", "html"},
};

class ParserTable : public Page, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParserTable, BuildsTheExpectedTree) {
  load(GetParam().html);
  EXPECT_EQ(rootTree(), GetParam().tree) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(Markup, ParserTable, ::testing::ValuesIn(kParseCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST_F(Page, InvalidUtf8BecomesReplacementCharacters) {
  load(std::string("<p>a\xff\xc3(b</p>"));
  EXPECT_EQ(ui.text("p"), u"a\uFFFD\uFFFD(b");
}

TEST_F(Page, SerialisedHtmlIsEscapedAndParsesBackToTheSameTree) {
  load("<div id=x title='a\"b'>1 &lt; 2 &amp; <b>3</b></div>");
  std::string outer = ui.html("div#x");
  EXPECT_EQ(outer, "<div id=\"x\" title=\"a&quot;b\">1 &lt; 2 &amp; <b>3</b></div>");
  std::string before = tree("div#x");
  HWND second = vxtest::fakeWindow();
  ASSERT_TRUE(
      HTMLayoutLoadHtml(second, reinterpret_cast<const uint8_t*>(outer.data()), static_cast<unsigned>(outer.size())));
  htmlayout::node_snapshot root;
  ASSERT_TRUE(htmlayout::document_snapshot(second, root));
  EXPECT_EQ(vxtest::dump(root), "html{" + before + "}");
  bool handled;
  HTMLayoutProcND(second, 0x0082, 0, 0, &handled);
}

}  // namespace
