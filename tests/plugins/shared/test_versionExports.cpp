// Our version plug-ins as the console sees them through the plug-in interface: catalogues, value checks,
// the differences between versions, editors, the video pane and update images.
#include "common/badString.h"
#include "common/heapmem.h"
#include "common/optionList.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives two plug-in records, v6 and v7, through their function pointers and compares what comes
// back with fixed expectations. Catalogue, value and compatibility tests need only the
// descriptors, while the editor and video pane tests also give the plug-ins a table of host
// functions. Those functions work on an in-memory page reached through one global pointer, so the
// page must be in place before a plug-in calls the host. A test fills the page, calls draw, read,
// event or save, then inspects the page or the output buffers. Update images are checked on real
// files in a temporary install.
class specPlugins : public vxtest::TwoVersionsTest {};

// Reads up to the first NUL and ignores the buffer's size, so the buffer must hold terminated
// UTF-16 text. Anything left behind the NUL by an earlier, longer text is not seen.
std::u16string bufferText(const heapmem& m) { return std::u16string(reinterpret_cast<const char16_t*>(m.data)); }

TEST_F(specPlugins, cataloguesAreConsistent) {
  for (const specPlugin* p : {v6, v7}) {
    SCOPED_TRACE(p->version);
    const int n = p->count();
    // Keeps the loop below from passing on an empty or nearly empty catalogue.
    ASSERT_GT(n, 30);
    EXPECT_EQ(p->byIndex(-1), nullptr);
    EXPECT_EQ(p->byIndex(n), nullptr);
    for (int i = 0; i < n; ++i) {
      const optionDescriptor* d = p->byIndex(i);
      ASSERT_NE(d, nullptr);
      SCOPED_TRACE(d->name);
      // Compares pointers, not names: if two indexes shared a name, the lookup could answer only
      // one of the two descriptors and the other index would fail here.
      EXPECT_EQ(p->byName(d->name), d);  // names are unique, also without case
      EXPECT_TRUE(optionList::isStorableKey(d->name));
      EXPECT_TRUE(optionList::isStorableValue(d->defaultValue));
      EXPECT_TRUE(specCheckValue(d, d->defaultValue)) << "the default must pass its own check";
      EXPECT_NE(d->manual, nullptr);
      // Clears the three known bits and expects nothing to remain. Flags of 17, for example, are 1
      // for the configuration scope plus 16 for hidden and leave 0; a bit outside these three
      // would stay set.
      EXPECT_EQ(d->flags & ~std::uint32_t(SPEC_SCOPE_CONFIG | SPEC_SCOPE_CONNECTION | SPEC_FLAG_HIDDEN), 0u);
    }
    EXPECT_EQ(p->byName("VIDEO"), p->byName("video"));
    EXPECT_EQ(p->byName("connection"), nullptr);
    EXPECT_EQ(p->byName(""), nullptr);
  }
}

TEST_F(specPlugins, theOptionsTheConsoleNamesExistWithTheirScopes) {
  struct row {
    const char* key;
    std::uint32_t flags;
  };
  // The flags are sums of bits: 1 configuration, 2 connection, 16 hidden. So 3 may stand in both
  // places, 17 is a hidden configuration option, and 16 alone belongs to neither scope. They are
  // plain numbers, so a change in the value of a constant fails here too.
  const row rows[] = {
      {"video", 1},       {"display", 1},     {"bpp", 1},           {"M2_display", 1},
      {"M2_position", 1}, {"resolution", 17}, {"refresh", 17},      {"noddc", 17},
      {"connector", 17},  {"modeline", 17},   {"server", 2},        {"protocol", 2},
      {"port", 2},        {"smartcard", 3},   {"autoreconnect", 3}, {"boot_extra", 16},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    const optionDescriptor* d = v6->byName(r.key);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags, r.flags);
  }
  // Monitor 2 is off unless M2_display has a value.
  EXPECT_EQ(std::u16string(v6->byName("M2_display")->defaultValue), u"");
}

TEST_F(specPlugins, valueChecks) {
  struct row {
    const char* key;
    const char16_t* value;
    bool accepted;
  };
  // Accepted and refused values stand on both sides of a rule: port 65535 passes and 65536 does
  // not, and one refresh rate in a video value passes while a second is refused. Whether empty is
  // allowed depends on the option: M2_display and ntp_server take it, video does not.
  const row rows[] = {
      {"video", u"auto", true},
      {"video", u"1920x1080", true},
      {"video", u"1920x1080,60 Hz,noddc,HDMI-1", true},
      {"video", u"1280x1024,auto", true},
      {"video", u"auto,75 Hz,DP-1", true},
      {"video", u"auto,auto,auto", false},
      {"video", u"\"1920x1080 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync\"", true},
      {"video", u"1920x1080,60 Hz,60 Hz", false},
      {"video", u"1920*1080", false},
      {"video", u"100x100", false},
      {"video", u"1920x1080,300 Hz", false},
      {"video", u"", false},
      {"M2_display", u"", true},
      {"M2_display", u"1680x1050", true},
      {"bpp", u"24", true},
      {"bpp", u"12", false},
      {"display", u"hdmi-1", true},  // choices ignore the case of Latin letters
      {"display", u"HDMI-9", false},
      {"port", u"0", true},
      {"port", u"65535", true},
      {"port", u"65536", false},
      {"port", u"-1", false},
      {"port", u" 80", false},
      {"screensaver", u"120", true},
      {"server", u"term-srv.example.com", true},
      {"server", u"192.0.2.10", true},
      {"server", u"192.0.2.300", false},
      {"server", u"192.0.2", false},
      {"server", u"-bad-.example", false},
      {"server", u"a b", false},
      {"url", u"https://portal.example.com:8443/start?x=1", true},
      {"url", u"javascript:alert(1)", false},
      {"url", u"http://host/<script>", false},
      {"timezone", u"America/Argentina/Buenos_Aires", true},
      {"timezone", u"../../etc/passwd", false},
      {"kbd_layout", u"ru,us,de", true},
      {"kbd_layout", u"ru,,us", false},
      {"ntp_server", u"192.0.2.1, pool.ntp.example", true},
      {"ntp_server", u"", true},
      {"syslog_server", u"192.0.2.5", true},
      {"syslog_server", u"loghost", false},
      {"setup_password", u"0123456789abcdef0123456789abcdef", true},
      {"setup_password", u"0123456789ABCDEF0123456789ABCDEF", false},
      {"title", u"Бухгалтерия", true},
      {"title", u"tab\there", false},
      {"username", u"ivanov", true},
      // Nothing a configuration file would cut or join, whatever the option.
      {"title", u"room # 5", false},
      {"title", u"ends with \\", false},
      {"url", u"https://portal.example.com/#start", false},
      {"modeline", u"148.5 1920 # x", false},
  };
  for (const row& r : rows) {
    // Keys repeat in the table, so the trace needs the value as well to tell which row failed.
    SCOPED_TRACE(std::string(r.key) + "=" + vxfs::toUtf8(r.value));
    const optionDescriptor* d = v6->byName(r.key);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(specCheckValue(d, r.value), r.accepted);
  }
}

TEST_F(specPlugins, versionsDifferWhereTheCompatibilityCheckLooks) {
  struct row {
    const char* key;
    const char16_t* value;
    std::uint32_t mask;
    int in6, in7;
  };
  // The mask is the scope in which the option is being used. The scope can decide the result
  // alone: usb_redirect with the same value is optionWrongScope for v7 under the configuration
  // mask and optionFits under the connection mask. A name the catalogue lacks gives optionUnknown,
  // and a known name with a bad value gives optionRefusedValue.
  const row rows[] = {
      {"bpp", u"8", optionScopeConfig, optionFits, optionRefusedValue},
      {"M2_position", u"above", optionScopeConfig, optionRefusedValue, optionFits},
      {"numlock", u"on", optionScopeConfig, optionFits, optionUnknown},
      {"wayland", u"on", optionScopeConfig, optionUnknown, optionFits},
      {"usb_redirect", u"on", optionScopeConfig, optionFits, optionWrongScope},
      {"usb_redirect", u"on", optionScopeConnection, optionFits, optionFits},
      {"protocol", u"xdmcp", optionScopeConnection, optionFits, optionRefusedValue},
      {"rdp_security", u"nla", optionScopeConnection, optionRefusedValue, optionFits},
      {"screensaver", u"90", optionScopeConfig, optionFits, optionRefusedValue},
      {"server", u"srv", optionScopeConfig, optionWrongScope, optionWrongScope},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(checkOptionAgainstSpec(r.key, r.value, v6, r.mask), r.in6);
    EXPECT_EQ(checkOptionAgainstSpec(r.key, r.value, v7, r.mask), r.in7);
  }
}

// ---- A page the plug-in can read through the host functions ----

struct fakeElement {
  std::u16string text;
  // An absent name and an empty value are different answers: the host function returns -1 for the
  // first and length 0 for the second.
  std::map<std::string, std::u16string> attributes;
};

// Handles are raw addresses of the elements in here. A std::map keeps its nodes in place when
// others are added, and assigning to an entry reuses its node, so handles stay valid while a test
// changes the page.
struct fakePage {
  std::map<std::string, fakeElement> bySelector;  // what selectFirst answers, whatever the root
  fakeElement root;
  std::vector<std::string> html;
};
// The host functions are lambdas without captures and get no context argument, so they can find
// the current test's page only through this global. It is null outside the page tests.
fakePage* page = nullptr;

// Only a cast, with no ownership: the element must outlive every use of its handle.
specElement handle(fakeElement* e) { return reinterpret_cast<specElement>(e); }
fakeElement* element(specElement e) { return reinterpret_cast<fakeElement*>(e); }

// Returns the full length even when the text was cut, so a caller can tell that its buffer was too
// small. With capacity 5, "1280x1024" is stored as "1280" plus the NUL and the result is 9. The
// capacity must be at least 1 to leave room for the NUL.
uint32_t copyOut(const std::u16string& s, char16_t* buffer, uint32_t capacity) {
  std::size_t n = std::min<std::size_t>(s.size(), capacity - 1);
  s.copy(buffer, n);
  buffer[n] = 0;
  return uint32_t(s.size());
}

// Filled by position, so the entries must keep the member order of specHostApi, beginning with the
// structure's size. Lambdas without captures convert to the plain function pointers it holds.
const specHostApi fakeHost = {
    sizeof(specHostApi),
    0,
    [](specElement, const char* selector, specElement* found) -> uint8_t {
      auto it = page->bySelector.find(selector);
      // On a miss the caller's handle is left untouched; only the 0 reports it.
      if (it == page->bySelector.end()) return 0;
      *found = handle(&it->second);
      return 1;
    },
    [](specElement e, char16_t* b, uint32_t cap) { return copyOut(element(e)->text, b, cap); },
    [](specElement e, const char16_t* t) -> uint8_t {
      element(e)->text = t;
      return 1;
    },
    [](specElement e, const char* name, char16_t* b, uint32_t cap) -> int32_t {
      auto it = element(e)->attributes.find(name);
      return it == element(e)->attributes.end() ? -1 : int32_t(copyOut(it->second, b, cap));
    },
    [](specElement e, const char* name, const char16_t* v) -> uint8_t {
      element(e)->attributes[name] = v;
      return 1;
    },
    [](specElement, const char* html, uint32_t n) -> uint8_t {
      // The markup is only logged, with its explicit length, and is not parsed into elements.
      // Tests look at page->html, and selectors keep answering from bySelector.
      page->html.emplace_back(html, n);
      return 1;
    },
    [](specElement) -> uint32_t { return 0; },
    [](specElement, uint32_t, uint32_t) -> uint8_t { return 1; },
    [](const char*) {},
    [](specElement, specElement* root) -> uint8_t {
      *root = handle(&page->root);
      return 1;
    },
};

class specPluginsOnPage : public specPlugins {
 protected:
  void SetUp() override {
    specPlugins::SetUp();
    // Set before the host table is handed over, because the host functions dereference it without
    // a check.
    page = &fakePage_;
    for (const specPlugin* p : {v6, v7}) p->host(&fakeHost);
  }
  void TearDown() override {
    // Detaches the plug-ins before the page goes away, so that none is left holding functions that
    // would read a null page. The test on p allows for a version that is not there.
    for (const specPlugin* p : {v6, v7})
      if (p) p->host(nullptr);
    page = nullptr;
  }
  // GoogleTest builds a new fixture object for each test, so every test starts with an empty page.
  fakePage fakePage_;
};

TEST_F(specPluginsOnPage, editorsEscapeValuesAndReadBackWhatTheyShow) {
  const optionDescriptor* title = v6->byName("title");
  heapmem out(81920, true);
  // Holds all five characters that matter in markup: less-than, greater-than, double quote,
  // ampersand and apostrophe.
  badString value(u"<b onclick=\"x\">&'");
  title->processor->ops->draw(title->processor, asPluginBuffer(out), asPluginString(value), 0);
  std::u16string html = bufferText(out);
  EXPECT_NE(html.find(u"id=\"editValue\""), std::u16string::npos);
  EXPECT_NE(html.find(u"&lt;b onclick=&quot;x&quot;&gt;&amp;&#39;"), std::u16string::npos);
  // Finding the escaped text is not enough, since the raw value could have been written somewhere
  // else in the editor as well.
  EXPECT_EQ(html.find(u"<b "), std::u16string::npos);

  // A choice shows the current value selected, and keeps an unknown current value visible.
  const optionDescriptor* bpp = v6->byName("bpp");
  // 16 is one of the choices. 12 is a value the option's own check refuses, which is what makes it
  // an unknown current value.
  badString sixteen(u"16"), odd(u"12");
  bpp->processor->ops->draw(bpp->processor, asPluginBuffer(out), asPluginString(sixteen), 1);
  html = bufferText(out);
  EXPECT_NE(html.find(u"<option value=\"16\" selected>"), std::u16string::npos);
  EXPECT_NE(html.find(u" disabled"), std::u16string::npos);
  bpp->processor->ops->draw(bpp->processor, asPluginBuffer(out), asPluginString(odd), 0);
  EXPECT_NE(bufferText(out).find(u"<option value=\"12\" selected>"), std::u16string::npos);

  // Reading: the chosen option of a list, else the field's text.
  fakeElement editor;
  page->bySelector["#editValue"] = {u"typed", {}};
  heapmem value4k(4096, true);
  // The editor element itself stays empty: the fake lookup ignores the root, so the plug-in gets
  // its answers from bySelector.
  specElement editorHandle = handle(&editor);
  // No "option:checked" entry exists yet, so that lookup fails and the text of #editValue is
  // taken. This read must therefore come before the entry is added below.
  title->processor->ops->read(title->processor, asPluginBuffer(value4k), &editorHandle);
  EXPECT_EQ(bufferText(value4k), u"typed");
  page->bySelector["option:checked"] = {u"24 bit", {{"value", u"24"}}};
  // The result must be the option's value attribute, "24", and not its visible text, "24 bit", nor
  // the "typed" that #editValue still holds.
  bpp->processor->ops->read(bpp->processor, asPluginBuffer(value4k), &editorHandle);
  EXPECT_EQ(bufferText(value4k), u"24");
}

TEST_F(specPluginsOnPage, outputNeverPassesTheBuffer) {
  const optionDescriptor* video = v6->byName("video");
  heapmem small(16, true);
  // Fills the buffer with non-zero units, so that the NUL found below must have been written by
  // draw. The 16 bytes are 8 UTF-16 units.
  std::memset(small.data, 0xAB, small.size);
  badString value(u"auto");
  video->processor->ops->draw(video->processor, asPluginBuffer(small), asPluginString(value), 0);
  const char16_t* text = reinterpret_cast<const char16_t*>(small.data);
  EXPECT_EQ(std::char_traits<char16_t>::length(text), 7u);  // 8 units: 7 and the NUL
}

TEST_F(specPluginsOnPage, videoPaneShowsValuesAndSavesWhatThePageHolds) {
  ASSERT_NE(v6->video, nullptr);
  heapmem out(81920, true);
  // The second monitor's value is markup, so the pane's escaping is tested along with its layout.
  // The final 1 passed to show is expected back as the type attribute of type_result.
  badString bpp(u"24"), video(u"1920x1080,60 Hz"), display(u"auto"), m2(u"<i>"), pos(u"right"), extra(u"");
  v6->video->show(asPluginBuffer(out), asPluginString(bpp), asPluginString(video), asPluginString(display),
                  asPluginString(m2), asPluginString(pos), asPluginString(extra), 1);
  std::u16string html = bufferText(out);
  for (const char16_t* part : {u"id=\"div_video_params\"", u"id=\"results\"", u"<div id=\"type_result\" type=\"1\">",
                               u"<i id=\"bpp_result\">24</i>", u"<i id=\"video_result\">1920x1080,60 Hz</i>",
                               u"<i id=\"M2_display_result\">&lt;i&gt;</i>", u"id=\"VS_AskTerminal\"",
                               u"id=\"save_video\"", u"id=\"restore_video\"", u"id=\"save2template_video\""})
    EXPECT_NE(html.find(part), std::u16string::npos) << vxfs::toUtf8(part);

  // An edit of a pane field moves its value into the result the console compares.
  page->bySelector["#video_result"] = {u"1920x1080,60 Hz", {}};
  page->bySelector["#type_result"] = {u"", {{"type", u"1"}}};
  fakeElement field{u"", {{"id", u"vp_video"}}};
  page->bySelector["option:checked"] = {u"", {{"value", u"1280x1024"}}};
  // The field's id, vp_video, leads to #video_result, and the new value comes from the checked
  // option because the field has no text of its own. The result thus goes from "1920x1080,60 Hz"
  // to "1280x1024".
  specEvent ev{5, 0, handle(&field), handle(&field), 0};
  EXPECT_EQ(v6->video->event(&ev), 1);
  EXPECT_EQ(page->bySelector["#video_result"].text, u"1280x1024");
  fakeElement modeField{u"", {{"id", u"vp_mode"}}};
  page->bySelector["option:checked"] = {u"", {{"value", u"2"}}};
  // Only the source changes; the event's other handle still points to the vp_video field. The mode
  // must then land in the type attribute of #type_result, not in an element's text.
  ev.source = handle(&modeField);
  EXPECT_EQ(v6->video->event(&ev), 1);
  EXPECT_EQ(page->bySelector["#type_result"].attributes["type"], u"2");

  // Supplies the result elements that the events above did not need, so that save finds each of
  // them on the page.
  for (const char* id : {"#bpp_result", "#display_result", "#M2_display_result", "#M2_position_result"})
    page->bySelector[id] = {u"x", {}};
  page->bySelector["#bpp_result"].text = u"16";
  heapmem b[6] = {heapmem(4096, true), heapmem(4096, true), heapmem(4096, true),
                  heapmem(4096, true), heapmem(4096, true), heapmem(4096, true)};
  // Starts at a value the page does not hold, so the 2 expected below must come from save.
  std::int32_t mode = -1;
  fakeElement params;
  specElement paramsHandle = handle(&params);
  EXPECT_EQ(v6->video->save(asPluginBuffer(b[0]), asPluginBuffer(b[1]), asPluginBuffer(b[2]), asPluginBuffer(b[3]),
                            asPluginBuffer(b[4]), asPluginBuffer(b[5]), &mode, &paramsHandle),
            1);
  EXPECT_EQ(mode, 2);
  // The buffers follow the argument order of show: bpp first, video second, the extra text last.
  // The page has no element for the extra text here, and its buffer is expected to be empty.
  EXPECT_EQ(bufferText(b[0]), u"16");
  EXPECT_EQ(bufferText(b[1]), u"1280x1024");
  EXPECT_EQ(bufferText(b[5]), u"");

  // The terminal's mode list becomes the choices of the mode list; junk in the reply is dropped.
  page->bySelector["#vp_video"] = {};
  specElement clicked = handle(&field);
  v6->video->videoModes(&clicked, "1920x1080@60.00 1280x1024@75 9999x9999@60 <script>");
  // An assertion, because the lines below index html[0]. It also shows that the earlier events and
  // the save set no markup.
  ASSERT_EQ(page->html.size(), 1u);
  EXPECT_NE(page->html[0].find("value=\"1920x1080,60 Hz\""), std::string::npos);
  EXPECT_NE(page->html[0].find("value=\"1280x1024,75 Hz\""), std::string::npos);
  EXPECT_EQ(page->html[0].find("9999"), std::string::npos);
  EXPECT_EQ(page->html[0].find("script"), std::string::npos);
}

TEST_F(specPlugins, videoPaneWithoutHostTakesNothing) {
  v6->host(nullptr);
  heapmem b(4096, true);
  std::int32_t mode = 0;
  specElement none = nullptr;
  // One buffer can stand in for all six outputs, as only the return value is checked.
  EXPECT_EQ(v6->video->save(asPluginBuffer(b), asPluginBuffer(b), asPluginBuffer(b), asPluginBuffer(b),
                            asPluginBuffer(b), asPluginBuffer(b), &mode, &none),
            0);
}

TEST_F(specPlugins, updateImagesCopyTheBootFiles) {
  // A null pointer means that the version makes no update images, so a caller has to test it
  // before the call.
  ASSERT_EQ(v6->generateUpdateImages, nullptr);
  ASSERT_NE(v7->generateUpdateImages, nullptr);
  vxtest::TempInstall install;
  std::string source = install.folder(6) + "7.1.15/", target = install.folder(19) + "7.1.15/";
  install.writeFile(source + "varnex.pxe", "pxe image");
  install.writeFile(source + "kernel", "kernel bytes");
  install.makeFolder(source + "packages");
  install.makeFolder(target);
  std::u16string src = vxfs::consolePath(source), dst = vxfs::consolePath(target);
  EXPECT_EQ(v7->generateUpdateImages(src.c_str(), dst.c_str()), 1);
  EXPECT_EQ(install.readFile(target + "varnex.pxe"), "pxe image");
  // One line for each boot file with its size in bytes: "kernel bytes" has 12 and "pxe image" has
  // 9. The kernel comes first although it was written second, and the packages folder is not
  // listed.
  EXPECT_EQ(install.readFile(target + "update.lst"), "kernel 12\nvarnex.pxe 9\n");

  // No boot files, or no source folder: nothing made.
  install.makeFolder(install.folder(6) + "7.1.16/");
  install.makeFolder(install.folder(19) + "7.1.16/");
  // Both folders exist, so only the lack of boot files can cause the 0.
  EXPECT_EQ(v7->generateUpdateImages(vxfs::consolePath(install.folder(6) + "7.1.16/").c_str(),
                                     vxfs::consolePath(install.folder(19) + "7.1.16/").c_str()),
            0);
  // The target is the one that worked above, which leaves the absent source as the reason for the
  // 0.
  EXPECT_EQ(v7->generateUpdateImages(u"\\no\\such\\folder\\", dst.c_str()), 0);
}

}  // namespace
