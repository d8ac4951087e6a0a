// The style sheets the engine asks its host for, the behaviors they name, and the images they refer to.
#include "hostPageFixture.h"

#include <cctype>
#include <cstring>

namespace {

using htmlayout::dom::element;
using vxtest::counting_behavior;
using vxtest::counting_instance;
using vxtest::HostPage;

// Sheets, font, image and behaviors are all asked for through one host, so a single recorded list
// can check the order between loads and attachments as well as their presence.
TEST_F(HostPage, StyleSheetsComeFromTheHostAndNameTheBehaviors) {
  counting_behavior& counting = counting_instance();
  host.css = "/* skin */ @font-face { font-family: x; src: url(fontello.ttf) } "
             "div.tabs { behavior:tabs; } #c { behavior: counting } .plain { color: red }";
  open("<html><head><link rel=stylesheet href=skin.css><style src='x.css'>p { behavior: unknown }</style></head>"
       "<body><img src=logo.png><div id=c class=plain>c</div><p id=p>x</p><div class=tabs></div></body></html>");
  // A sheet's own references follow it at once: fontello.ttf, named inside skin.css, comes before
  // x.css. Attachments start only after the last load and go in document order, so the p's unknown
  // behavior precedes the tabs of the div after it. The `.plain` rule names no behavior and adds
  // no call.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load skin.css", "load fontello.ttf", "load x.css", "load logo.png",
                                                  "attach counting", "attach unknown", "attach tabs"}));
  ASSERT_TRUE(ui.click("div#c"));
  EXPECT_EQ(counting.clicks, 1);
  // An unknown name attaches nothing and is no error.
  ASSERT_TRUE(ui.click("p#p"));
}

TEST_F(HostPage, AStyleAttributeNamesABehaviorAboveEverySheet) {
  counting_behavior& counting = counting_instance();
  open("<html><head><style>#c { behavior: tabs }</style></head><body>"
       "<div id=c style='height:100%%; behavior:counting;'>c</div><p id=p style='color:red'>x</p></body></html>");
  // The list holds one entry, so the losing `tabs` of the `#c` rule is never even requested, and
  // the p, whose style attribute has only a color, asks for nothing.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach counting"}));
  ASSERT_TRUE(ui.click("div#c"));
  EXPECT_EQ(counting.clicks, 1);
}

TEST_F(HostPage, AHostThatAnswersNothingLeavesTheElementWithoutBehavior) {
  counting_behavior& counting = counting_instance();
  // This must be set before `open`, because behaviors are requested while the page loads.
  host.attach_known = false;
  open("<html><head><style>#c { behavior: counting }</style></head><body><div id=c>c</div></body></html>");
  // The click itself must still succeed; only the behavior's counter stays at zero.
  ASSERT_TRUE(ui.click("div#c"));
  EXPECT_EQ(counting.clicks, 0);
}

// For c, `#c.a` wins by its id although a `div.a` rule comes later. For d, the two `div.a` rules
// weigh the same, so the later one gives `grid`; the plain `div` rule loses to both.
TEST_F(HostPage, SpecificSelectorsWinAndLaterRulesWinTies) {
  counting_instance();
  open("<html><head><style>div { behavior: none } div.a { behavior: tabs } #c.a { behavior: counting } "
       "div.a { behavior: grid }</style></head><body><div id=c class=a>c</div><div id=d class=a>d</div></body></html>");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach counting", "attach grid"}));
}

// Which behaviors a style sheet gives: the cascade (`!important`, specificity from the parsed selector,
// order), the media conditions against the headless viewport (1920x1080), and CSS strings, url() and
// comments that hold braces, semicolons, commas or comment marks.
struct CascadeCase {
  // Also becomes the test's name, so names must stay distinct once every character other than a
  // letter or digit has turned into an underscore.
  const char* name;
  const char* css;
  const char* attached;  // the behaviors attached to <div id=c class=c title="a,b] #x">, blank-separated
};

// Where two rules compete, they name different behaviors, so a wrong winner shows by name. In the
// case of brackets and hashes, `div[title$=...]` and `div.c` weigh the same and the later `grid`
// wins; were `#x` counted as an id, `tabs` would win. Against 1920x1080, 100em is 1600px and
// matches while 121em is 1936px and does not; 1919.5px is just too narrow for a maximum; 16/9.5 is
// about 1.68, below the viewport's 1.78.
const CascadeCase kCascade[] = {
    {"important beats a more specific selector", "div { behavior: tabs !important } #c.c { behavior: grid }", "tabs"},
    {"important is no part of the name", "#c { behavior: tabs ! IMPORTANT }", "tabs"},
    {"a later important rule of less weight still wins",
     "#c { behavior: grid !important } div { behavior: tabs !important }", "grid"},
    {"brackets and hashes inside an attribute value are no selector parts",
     "div[title$=\"] #x\"] { behavior: tabs } div.c { behavior: grid }", "grid"},
    {"a comma inside an attribute value does not split the selector list", "p, div[title='a,b] #x'] { behavior: tabs }",
     "tabs"},
    {"an unknown selector of a list leaves the others", "div:nth-child(2n+1), #c { behavior: tabs }", "tabs"},
    {"a brace inside a string ends no rule", "p::after { content: \"}\" } #c { behavior: tabs }", "tabs"},
    {"comment marks inside strings are text",
     "p::after { content: \"/*\" } #c { behavior: tabs } p::before { content: '*/' }", "tabs"},
    {"a semicolon inside a string ends no declaration", "#c { behavior: tabs; content: \"; behavior: grid\" }", "tabs"},
    {"url() may hold a semicolon and a brace", "#c { background: url(a;b{.png); behavior: tabs }", "tabs"},
    {"comments between the parts", "#c /* x { */ { /* ; */ behavior: /* } */ tabs /* ; */ }", "tabs"},
    {"print media is not the screen", "@media print { #c { behavior: grid } } div { behavior: tabs }", "tabs"},
    {"screen and all media apply", "@media screen { #c { behavior: tabs } } @media all { div { behavior: grid } }",
     "tabs"},
    {"a comma list of media matches when one does", "@media print, screen { #c { behavior: tabs } }", "tabs"},
    {"not print", "@media not print { #c { behavior: tabs } }", "tabs"},
    {"width below the viewport", "@media screen and (max-width: 800px) { #c { behavior: grid } }", ""},
    {"width and orientation of the viewport",
     "@media only screen and (min-width: 1024px) and (orientation: landscape) { #c { behavior: tabs } }", "tabs"},
    {"em widths at 16px",
     "@media (min-width: 100em) { #c { behavior: tabs } } @media (min-width: 121em) { "
     "#c { behavior: grid } }",
     "tabs"},
    {"range syntax",
     "@media (1000px < width <= 1920px) { #c { behavior: tabs } } @media (height > 1080px) { "
     "#c { behavior: grid } }",
     "tabs"},
    {"not and or conditions", "@media not ((max-width: 600px) or (orientation: portrait)) { #c { behavior: tabs } }",
     "tabs"},
    {"fractions and ratios",
     "@media (max-width: 1919.5px) { #c { behavior: grid } } "
     "@media (min-aspect-ratio: 16/9.5) { #c { behavior: tabs } }",
     "tabs"},
    {"an unknown feature matches nothing", "@media (min-monochrome: 1), (bogus) { #c { behavior: grid } }", ""},
    {"nested media blocks must all match",
     "@media screen { @media (max-width: 600px) { #c { behavior: grid } } #c { behavior: tabs } }", "tabs"},
};

// The TEST_F tests on this fixture use it only for `attached()`; they run without a parameter, so
// `GetParam()` must not be called in them.
class Cascade : public HostPage, public ::testing::WithParamInterface<CascadeCase> {
 protected:
  // Keeps the calls that start with the seven characters "attach " and drops the loads: "load
  // skin.css", "attach tabs" gives "tabs". With no attachment the result is empty, which is what
  // the cases expecting "" compare with.
  std::string attached() {
    std::string out;
    for (const std::string& c : host.calls)
      if (c.compare(0, 7, "attach ") == 0) out += (out.empty() ? "" : " ") + c.substr(7);
    return out;
  }
};

TEST_P(Cascade, GivesTheBehaviors) {
  // The page has a single div, so rules on `div`, `.c`, `#c` and the title all compete for the
  // same element.
  open(std::string("<html><head><style>") + GetParam().css +
       "</style></head><body><div id=c class=c title=\"a,b] #x\">c</div></body></html>");
  EXPECT_EQ(attached(), GetParam().attached) << GetParam().css;
}

INSTANTIATE_TEST_SUITE_P(Sheets, Cascade, ::testing::ValuesIn(kCascade), [](const auto& info) {
  std::string n;
  // The cast matters because `isalnum` is undefined for negative values, which a plain char may
  // hold.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST_F(Cascade, MediaFollowTheViewportTheBrowserReported) {
  // Set before `open`, since the conditions are evaluated as the page loads. A width of 800 just
  // meets the inclusive maximum, and a height of 1000 makes it portrait.
  vxwin::setMonitorRect({0, 0, 800, 1000});
  open("<html><head><style>@media (max-width: 800px) and (orientation: portrait) { #c { behavior: tabs } }"
       "</style></head><body><div id=c>c</div></body></html>");
  // Puts back the size the other media cases count on. `attached()` reads calls already recorded,
  // so the change does not affect the check below.
  vxwin::setMonitorRect({0, 0, 1920, 1080});
  EXPECT_EQ(attached(), "tabs");
}

// Nesting within reason is followed; a sheet of nothing but opening blocks or parentheses is cut off,
// not followed down until the stack runs out.
TEST_F(Cascade, DeepNestingIsCutOff) {
  // The `tabs` rule sits eight blocks deep and must apply. The `grid` rule has the same weight and
  // comes later, so it would win if the 50000 further blocks were followed; getting `tabs` shows
  // both that it was dropped and that the shallow rule survived.
  std::string css;
  for (int i = 0; i < 8; ++i) css += "@media screen { ";
  css += "#c { behavior: tabs } ";
  for (int i = 0; i < 50000; ++i) css += "@media screen { ";
  css += "#c { behavior: grid } } @media ";
  // The parentheses nest inside a media condition instead of blocks, and none is closed: the sheet
  // ends in the middle of the condition.
  for (int i = 0; i < 50000; ++i) css += "(";
  css += "width";
  open("<html><head><style>" + css + "</style></head><body><div id=c>c</div></body></html>");
  EXPECT_EQ(attached(), "tabs");
}

TEST_F(Cascade, AnImportForPrintGivesNothingOnTheScreen) {
  host.css = "#c { behavior: grid }";
  open("<html><head><style>@import url(\"skin.css\") print; div { behavior: tabs }</style></head>"
       "<body><div id=c>c</div></body></html>");
  // The sheet is still loaded, but its `#c` rule, which would outweigh the `div` rule, does not
  // take part.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load skin.css", "attach tabs"}));
}

// A host may answer a load with a message box whose nested loop rebuilds the page being walked: the walk
// goes on over what it held, without touching freed elements.
TEST_F(HostPage, APageRebuiltWhileItsImagesAreAskedForIsWalkedSafely) {
  host.rebuildOnImage = "<div id=fresh><img src=c.png></div>";
  open("<body><div><img src=a.png><img src=b.png></div><p><img src=a.png></p></body>");
  // Only the first request is fixed here; the test does not prescribe which ones follow the
  // rebuild.
  EXPECT_EQ(host.calls.front(), "load a.png");
  // The root is looked up after `open`, so the search runs on the rebuilt content.
  ASSERT_TRUE(element::root_element(hwnd).find_first("div#fresh"));
}

}  // namespace
