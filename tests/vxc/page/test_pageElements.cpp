// The page element helpers on a small main page: reading inputs, the IPv4 and prefix readers, setting
// classes and states, with the report lines of each failure and no reference left taken.
#include "common/vxcLogSetup.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "vxc/page/pageElements.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the page element helpers on a small page loaded under a made-up window handle. The report
// hook collects the source and line of each report, which shows which check failed and that it was
// reported once. The reference count taken after loading is the baseline that the helpers have to
// return to, on failure as well as on success. Helpers without a window argument work on
// vxapp::mainWindow(), which SetUp points at the page and TearDown puts back.
struct Report {
  std::string source;
  int line;
};

class Win32Elements : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook writes through a pointer to this fixture's reports, so TearDown has to remove it
    // before the fixture goes away.
    vxcLogSetReportHook(
        [](void* ctx, const char*, const char* source, int line, const char*) {
          static_cast<std::vector<Report>*>(ctx)->push_back({source ? source : "", line});
        },
        &reports);
    vxcLogSetLineSink([](void*, const char*, std::size_t) {}, nullptr);
    saved = vxapp::mainWindow();
    vxapp::setMainWindow(page);
    load("<html><body><input id=tftpPrefix value='boot/x'><input id=ip value='10.0.0.1'>"
         "<input id=bad value='10.0.0.256'><input id=empty><input id=long>"
         "<button id=radioInterfacesList type=radio checked>x</button><div id=d class=a>t</div></body></html>");
    // Taken after the load, so references that the page itself holds are not counted as left over.
    refs = htmlayout::debug_total_refs();
  }
  void TearDown() override {
    bool handled;
    HTMLayoutProcND(page, 0x0082, 0, 0, &handled);
    vxapp::setMainWindow(saved);
    vxcLogSetReportHook(nullptr, nullptr);
    vxcLogSetLineSink(nullptr, nullptr);
  }
  void load(const std::string& html) {
    ASSERT_TRUE(
        HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  }
  htmlayout::dom::element find(const char* selector) {
    return htmlayout::dom::element::root_element(page).find_first("%s", selector);
  }
  // Gives the report lines in the order they came, checking on the way that each one has the
  // source "win32".
  std::vector<int> lines() const {
    std::vector<int> out;
    for (auto& r : reports) {
      EXPECT_EQ(r.source, "win32");
      out.push_back(r.line);
    }
    return out;
  }

  HWND page = reinterpret_cast<HWND>(uintptr_t{0x7A00});
  HWND saved = nullptr;
  std::vector<Report> reports;
  size_t refs = 0;
};

TEST_F(Win32Elements, GetInputTextCopiesAndCutsAt63Units) {
  char16_t buf[64];
  ASSERT_TRUE(getInputText(buf, "input#ip", page));
  EXPECT_EQ(std::u16string(buf), u"10.0.0.1");
  // The buffer of 64 units has room for 63 and the terminating null, so 100 letters are cut to 63
  // and that still counts as success, without a report.
  find("input#long").set_text(std::u16string(100, u'x'));
  ASSERT_TRUE(getInputText(buf, "input#long", page));
  EXPECT_EQ(std::u16string(buf), std::u16string(63, u'x'));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

TEST_F(Win32Elements, MissingRootOrElementIsReportedOnceAndLeavesTheBufferAlone) {
  char16_t buf[64] = u"keep";
  EXPECT_FALSE(getInputText(buf, "input#nothing", page));
  EXPECT_FALSE(getInputText(buf, "input#ip", reinterpret_cast<HWND>(uintptr_t{0x7B00})));
  EXPECT_EQ(std::u16string(buf), u"keep");
  // In call order: 125 for an element that is not found, then 122 for a window handle under which
  // no page was loaded.
  EXPECT_EQ(lines(), (std::vector<int>{125, 122}));
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

struct IpCase {
  const char* selector;
  bool ok;
  uint32_t address;
  std::vector<int> reports;
};

TEST_F(Win32Elements, InputIPAcceptsOnlyAWholeDottedAddress) {
  // A missing input gives two reports: 125, the same line getInputText gives for a missing
  // element, and then 134. Text that was read but is no address, such as one with the part 256 or
  // an empty one, gives only 135.
  const IpCase cases[] = {
      {"input#ip", true, 0x0100000Au, {}},
      {"input#bad", false, 0, {135}},
      {"input#empty", false, 0, {135}},
      {"input#missing", false, 0, {125, 134}},
  };
  for (const IpCase& c : cases) {
    reports.clear();
    // A marker value, so the check below shows that a failed read leaves the caller's variable as
    // it was.
    uint32_t a = 0xDEADBEEF;
    EXPECT_EQ(win_getInputIP(&a, c.selector), c.ok) << c.selector;
    EXPECT_EQ(a, c.ok ? c.address : 0xDEADBEEFu) << c.selector;
    EXPECT_EQ(lines(), c.reports) << c.selector;
  }
  // The first four parts form a valid address, but the extra ".5" makes the whole text fail.
  find("input#ip").set_text(u"10.0.0.1.5");
  uint32_t a = 0;
  EXPECT_FALSE(win_getInputIP(&a, "input#ip"));
}

TEST_F(Win32Elements, TftpPrefixIsAsciiOnlyAndNeverLowBytesOfOtherLetters) {
  char out[128] = "keep";
  ASSERT_TRUE(win_getTftpPrefix(out));
  EXPECT_STREQ(out, "boot/x");
  // U+010A would become a line feed and U+042F ("Я") 0x2F, a path separator, if cut to its low byte.
  for (const char16_t* text : {u"boot\u010Ax", u"\u042F", u"Тест"}) {
    reports.clear();
    // Refilled for each text, so a prefix written only in part would show.
    std::strcpy(out, "keep");
    find("input#tftpPrefix").set_text(text);
    EXPECT_FALSE(win_getTftpPrefix(out));
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(lines(), (std::vector<int>{128}));
  }
  // Without a main window there is no root element, so the report is 122 instead of 128.
  vxapp::setMainWindow(nullptr);
  reports.clear();
  EXPECT_FALSE(win_getTftpPrefix(out));
  EXPECT_EQ(lines(), (std::vector<int>{122}));
}

TEST_F(Win32Elements, ClassAndStateSettersChangeOnlyTheOneElement) {
  EXPECT_TRUE(win_setElementClass("div#d", u"b c"));
  EXPECT_EQ(find("div#d").attribute("class"), u"b c");
  // The second argument holds the state bits to set and the third those to clear, so the two calls
  // switch the same bit on and off.
  EXPECT_TRUE(win_setElementState("div#d", STATE_DISABLED, 0));
  EXPECT_TRUE(find("div#d").get_state(STATE_DISABLED));
  EXPECT_TRUE(win_setElementState("div#d", 0, STATE_DISABLED));
  EXPECT_FALSE(find("div#d").get_state(STATE_DISABLED));
  EXPECT_FALSE(win_setElementClass("div#none", u"x"));
  EXPECT_FALSE(win_setElementState("div#none", STATE_CHECKED, 0));
  // 77 comes from the class setter and 112 from the state setter, one for each missing element.
  EXPECT_EQ(lines(), (std::vector<int>{77, 112}));
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

TEST_F(Win32Elements, InterfacesListCheckReadsTheCheckedBit) {
  EXPECT_TRUE(win_isInterfacesListChecked());
  find("button#radioInterfacesList").set_state(0, STATE_CHECKED);
  EXPECT_FALSE(win_isInterfacesListChecked());
  load("<body></body>");
  EXPECT_FALSE(win_isInterfacesListChecked());
  vxapp::setMainWindow(nullptr);
  EXPECT_FALSE(win_isInterfacesListChecked());
  // An unchecked button is a plain answer without a report. The missing button gives 101 and the
  // missing main window 98, though all three return false.
  EXPECT_EQ(lines(), (std::vector<int>{101, 98}));
}

}  // namespace
