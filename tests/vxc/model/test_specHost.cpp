// Our plug-ins on a real page: the editors and the video pane they draw are loaded into the page engine,
// changed the way a user changes them, and read back by the plug-in through the console's host functions.
#include "common/badString.h"
#include "common/heapmem.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/testDriver.h"
#include "vxc/model/specHost.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// Hands out made-up window handles and creates no window. The counter is static, so it carries on
// from test to test: the first call gives 0x7A010, the next 0x7A020, and no page is loaded under a
// handle used before.
HWND pageWindow() {
  static uintptr_t next = 0x7A000;
  return reinterpret_cast<HWND>(next += 0x10);
}

class specHostTest : public ::testing::Test {
 protected:
  // The order matters: the plug-in has to be loaded and counted before at(0) is taken, and it gets
  // its host functions last. A failed assertion leaves v6 null, which TearDown allows for.
  void SetUp() override {
    VX_REQUIRE_PLUGIN("6.2.79");
    plugins.loadLibrary(vxfs::consolePath(vxtest::pluginFolder("6.2.79")).c_str());
    ASSERT_EQ(plugins.count(), 1u);
    v6 = plugins.at(0);
    plugins.setHost(specPageHost());
  }
  void TearDown() override {
    if (v6 && v6->host) v6->host(nullptr);
  }

  // Loads `body` (UTF-16 HTML) as the page of a window of its own.
  void load(const std::u16string& body) {
    // The engine is given bytes and a byte count, so the UTF-16 body is turned into UTF-8 first. A
    // Cyrillic letter takes two bytes there, which is why the size is taken from the converted
    // string.
    std::string html = "<html><body>" + vxfs::toUtf8(body) + "</body></html>";
    hwnd = pageWindow();
    ASSERT_TRUE(HTMLayoutLoadHtml(hwnd, reinterpret_cast<const uint8_t*>(html.data()), unsigned(html.size())));
    ui.set_window(hwnd);
  }
  specElement element(const std::string& selector) { return toSpecElement(HELEMENT(ui.find(selector))); }

  // Copies up to the first zero character, so the buffer must hold terminated text.
  static std::u16string text(const heapmem& m) { return reinterpret_cast<const char16_t*>(m.data); }

  specLoad plugins;
  const specPlugin* v6 = nullptr;
  HWND hwnd = nullptr;
  htmlayout::test::Driver ui;
};

TEST_F(specHostTest, editorsReadWhatTheUserChose) {
  // `act` has three forms: empty leaves the editor as drawn, "type" types `input`, and anything
  // else is the selector of the option to choose.
  struct row {
    const char* option;
    const char16_t* shown;
    std::string act;  // what the user does in the editor
    std::u16string input;
    const char16_t* read;
  };
  // Typing adds to what the editor already shows: 3389 followed by a typed 5 reads back as 33895.
  const row rows[] = {
      {"bpp", u"16", "", u"", u"16"},
      {"bpp", u"16", "option[value='32']", u"", u"32"},
      {"title", u"Бухгалтерия", "", u"", u"Бухгалтерия"},
      {"title", u"", "type", u"Склад 2", u"Склад 2"},
      {"port", u"3389", "type", u"5", u"33895"},
      {"video", u"1280x1024", "option[value='1920x1080']", u"", u"1920x1080"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.option) + " " + r.act);
    const optionDescriptor* d = v6->byName(r.option);
    ASSERT_NE(d, nullptr);
    heapmem html(81920, true);
    badString shown(r.shown);
    d->processor->ops->draw(d->processor, asPluginBuffer(html), asPluginString(shown), 0);
    // The plug-in draws only the inside of the editor. This wrapper is the element handed to
    // `read` below, so its id must match the selector used there.
    load(u"<div id=\"option_editor\">" + text(html) + u"</div>");
    if (r.act == "type") {
      ASSERT_TRUE(ui.type("#editValue", r.input));
    } else if (!r.act.empty()) {
      ASSERT_TRUE(ui.choose("#editValue", r.act));
    }
    heapmem value(4096, true);
    specElement editor = element("div#option_editor");
    // Reads from the live page, so the value includes the user's change and not just the text that
    // was drawn.
    d->processor->ops->read(d->processor, asPluginBuffer(value), &editor);
    EXPECT_EQ(text(value), r.read);
  }
}

TEST_F(specHostTest, videoPaneRoundTrip) {
  heapmem html(81920, true);
  // `show` and `save` take the texts in the same order, so out[0], out[1] and out[4] below answer
  // to bpp, video and pos.
  badString bpp(u"24"), video(u"1920x1080"), display(u"auto"), m2(u""), pos(u"right"), extra(u"");
  v6->video->show(asPluginBuffer(html), asPluginString(bpp), asPluginString(video), asPluginString(display),
                  asPluginString(m2), asPluginString(pos), asPluginString(extra), 0);
  load(u"<div name=\"panel-video\">" + text(html) + u"</div>");
  ASSERT_TRUE(ui.exists("div#div_video_params div#results div#type_result"));
  EXPECT_EQ(ui.text("i#video_result"), u"1920x1080");

  // The user picks another resolution and a second monitor; the pane's events reach the plug-in.
  ASSERT_TRUE(ui.choose("#vp_video", "option[value='1280x1024']"));
  BEHAVIOR_EVENT_PARAMS change{5, HELEMENT(ui.find("#vp_video")), HELEMENT(ui.find("#vp_video")), 0};
  specEvent changeEvent = specEventFrom(change);
  EXPECT_EQ(v6->video->event(&changeEvent), 1);
  ASSERT_TRUE(ui.choose("#vp_mode", "option[value='1']"));
  // The SINKING flag is added to the code here to show that specEventFrom strips it: the plug-in
  // must see a plain 5.
  BEHAVIOR_EVENT_PARAMS mode{5 | SINKING, HELEMENT(ui.find("#vp_mode")), HELEMENT(ui.find("#vp_mode")), 0};
  specEvent modeEvent = specEventFrom(mode);
  EXPECT_EQ(modeEvent.code, 5u);
  EXPECT_EQ(v6->video->event(&modeEvent), 1);
  // The plug-in's handlers have updated the pane itself: the label follows the chosen resolution,
  // and the `type` attribute follows the mode, before anything is saved.
  EXPECT_EQ(ui.text("i#video_result"), u"1280x1024");
  EXPECT_EQ(ui.attribute("div#type_result", "type"), u"1");

  heapmem out[6] = {heapmem(4096, true), heapmem(4096, true), heapmem(4096, true),
                    heapmem(4096, true), heapmem(4096, true), heapmem(4096, true)};
  // Starts at a value that `save` is not expected to give, so the 1 below proves that it was
  // written.
  std::int32_t secondMonitor = -1;
  specElement params = element("div#div_video_params");
  ASSERT_EQ(v6->video->save(asPluginBuffer(out[0]), asPluginBuffer(out[1]), asPluginBuffer(out[2]),
                            asPluginBuffer(out[3]), asPluginBuffer(out[4]), asPluginBuffer(out[5]), &secondMonitor,
                            &params),
            1);
  EXPECT_EQ(secondMonitor, 1);
  EXPECT_EQ(text(out[0]), u"24");
  EXPECT_EQ(text(out[1]), u"1280x1024");
  EXPECT_EQ(text(out[4]), u"right");

  // The terminal's list of modes replaces the choices.
  specElement clicked = element("#vp_video");
  v6->video->videoModes(&clicked, "1024x768@60 800x600@75");
  // Two modes give three options, so the list holds one entry besides the modes in the text.
  // "800x600@75" becomes the value "800x600,75 Hz".
  EXPECT_EQ(ui.count("#vp_video option"), 3u);
  EXPECT_TRUE(ui.exists("#vp_video option[value='800x600,75 Hz']"));
}

TEST_F(specHostTest, hostFunctionsOnThePage) {
  load(u"<div id=\"a\" title=\"t\"><p id=\"b\">text</p></div>");
  const specHostApi* host = specPageHost();
  specElement a = element("div#a"), found = nullptr, root = nullptr;
  EXPECT_EQ(host->selectFirst(a, "p", &found), 1);
  EXPECT_EQ(found, element("p#b"));
  EXPECT_EQ(host->selectFirst(a, "div", &found), 0);  // not itself
  // A selector that cannot be parsed gives the same 0 as one that matches nothing.
  EXPECT_EQ(host->selectFirst(a, ":::", &found), 0);

  char16_t buffer[3];
  // Three places hold two characters and the closing zero, so "text" is cut to "te" while the
  // result still tells the 4 characters a caller would need room for.
  EXPECT_EQ(host->getText(element("p#b"), buffer, 3), 4u);  // the full length; the copy is cut
  EXPECT_EQ(std::u16string(buffer), u"te");
  EXPECT_EQ(host->getAttribute(a, "title", buffer, 3), 1);
  EXPECT_EQ(host->getAttribute(a, "missing", buffer, 3), -1);
  EXPECT_EQ(host->setAttribute(a, "title", u"new"), 1);
  EXPECT_EQ(ui.attribute("div#a", "title"), u"new");
  // Replaces the contents of the element and not the element itself: the old paragraph is gone,
  // and `a` stays usable for the calls below.
  EXPECT_EQ(host->setHtml(a, "<i id=\"c\">x</i>", 16), 1);
  EXPECT_TRUE(ui.exists("div#a i#c"));
  EXPECT_FALSE(ui.exists("p#b"));
  EXPECT_EQ(host->rootOf(element("i#c"), &root), 1);
  EXPECT_EQ(root, toSpecElement(HELEMENT(ui.root())));
  EXPECT_EQ(host->setState(a, STATE_DISABLED, 0), 1);
  // The state is a set of bits, and others may be set as well, so only the tested one is compared.
  EXPECT_EQ(host->getState(a) & STATE_DISABLED, unsigned(STATE_DISABLED));
}

}  // namespace
