// The options list with its value sources, the template lists and the version select, on the headless engine.
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/vxc/editor/editorFixture.h"
#include "vxc/editor/templatesTab.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

// The value nearest to the terminal wins, and the row names where it came from. color is blue in
// the general policy and red in the template first, so red is listed; size is 1 in first and 2 in
// second, so the later template gives 2. The note value checks that quotes, angle brackets and
// ampersands survive the markup.
TEST_F(editorTest, OptionsListShowsEachValueWithItsSource) {
  allTemplate.set("color", u"blue", nullptr);
  allTemplate.set("lang", u"ru", nullptr);
  registerTemplateFile("first", {{"color", u"red"}, {"size", u"1"}});
  registerTemplateFile("second", {{"size", u"2"}});
  writeFile(path("config.vxc"), u"template first\r\ntemplate second\r\nnote=a \"<b>\" & c\r\n");
  showPage();

  struct row {
    std::string id, value, text;
  };
  std::vector<row> rows;
  for (const auto& o : ui.find_all("widget#terminals_templates_options > option"))
    rows.push_back({utf8(o.attribute("id")), utf8(o.attribute("value")), utf8(o.text())});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, "color");
  EXPECT_EQ(rows[0].text, "color=red /Шаблон first/");
  EXPECT_EQ(rows[1].text, "lang=ru /Общая политика/");
  EXPECT_EQ(rows[2].id, "size");
  EXPECT_EQ(rows[2].text, "size=2 /Шаблон second/");
  EXPECT_EQ(rows[3].id, "note");
  EXPECT_EQ(rows[3].value, "a \"<b>\" & c");
  EXPECT_EQ(rows[3].text, "note=a \"<b>\" & c /Конфигурация терминала/");
  EXPECT_TRUE(ui.has_state("widget#terminals_templates_options > option#color", STATE_CURRENT));

  // An option of the general policy is not the terminal's own: removing it changes nothing.
  selectConfigOption("lang");
  removeTerminalConfigOption();
  EXPECT_FALSE(console().configModified);
  EXPECT_EQ(ui.count("widget#terminals_templates_options > option"), 4u);

  selectConfigOption("note");
  // The first row became current when the list was built. Its state is cleared so that the removal
  // acts on note and not on color.
  ui.find("widget#terminals_templates_options > option#color").set_state(0, STATE_CURRENT, true);
  removeTerminalConfigOption();
  EXPECT_TRUE(console().configModified);
  EXPECT_EQ(ui.count("widget#terminals_templates_options > option#note"), 0u);
  EXPECT_EQ(t->getConfig().options.find("note"), nullptr);
  // The general policy is a global object, and options left in it would show up in later tests.
  allTemplate.clear();
}

// The page and the configuration are changed in turn, and the other side must follow. The same
// template may be listed twice, so the order alpha, beta, alpha keeps three names and three
// resolved templates; nothing reaches the file until the save.
TEST_F(editorTest, TemplatesAreAddedByMenuReorderedAndRemovedInTheConfiguration) {
  registerTemplateFile("alpha", {{"a", u"1"}});
  registerTemplateFile("beta", {{"b", u"2"}});
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all", "alpha", "beta"}));
  EXPECT_EQ(utf8(ui.attribute("ul#templates > li", "class")), "all_template all_vxc");
  std::vector<std::string> menu;
  for (const auto& e : ui.find_all("menu#add_template2terminal > li#menuTmplt")) menu.push_back(utf8(e.text()));
  // The selector finds the registered templates twice over, and the general policy is not among
  // them, as it cannot be added to a terminal here.
  EXPECT_EQ(menu, (std::vector<std::string>{"alpha", "beta", "alpha", "beta"}));

  addTemplateFromMenu(ui.find("menu#add_template2terminal > li[file=beta]"));
  addSelectedTemplateSource(ui.find("ul#templates > li[file=alpha] label"));
  addSelectedTemplateSource(ui.find("ul#templates > li[file=alpha]"));
  EXPECT_EQ(templateItems("templates_list"), (std::vector<std::string>{"beta", "alpha", "alpha"}));
  EXPECT_TRUE(console().configModified);

  // A drop leaves the page in the new order; the configuration follows the page.
  element list = ui.find("ul#templates_list");
  element last = list.child(2);
  last.detach();
  list.insert(last, 0);
  updateTemplateListAfterDrop();
  ASSERT_EQ(t->getConfig().templateNames.count, 3u);
  EXPECT_STREQ(t->getConfig().templateNames.item[0]->c_str(), "alpha");
  EXPECT_STREQ(t->getConfig().templateNames.item[1]->c_str(), "beta");
  EXPECT_EQ(t->getConfig().resolvedTemplates.count, 3u);

  removeTemplateFromTerminal(ui.find("ul#templates_list > li[file=beta] img"));
  EXPECT_EQ(templateItems("templates_list"), (std::vector<std::string>{"alpha", "alpha"}));
  ASSERT_EQ(t->getConfig().templateNames.count, 2u);
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");  // nothing saved yet
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_NE(fileText(path("config.vxc")).find("template alpha"), std::string::npos);
  EXPECT_EQ(fileText(path("config.vxc")).find("template beta"), std::string::npos);
}

// With a plug-in set, the plug-in decides which options are listed and in what order, so unknown
// is left out. The later template wins, so alpha is listed with the value bad and marked. In the
// template list the mark falls on refused, while fits, whose own value is accepted, stays plain.
TEST_F(editorTest, WithAVersionOnlyItsOptionsAreListedInItsOrderAndRefusedOnesAreMarked) {
  // Static because the terminal is given a pointer to it, which must stay valid after the test
  // body ends.
  static specPlugin plugin{};
  static_cast<specRecord&>(plugin) = vxtest::fakeSpec;
  registerTemplateFile("fits", {{"alpha", u"ok"}});
  registerTemplateFile("refused", {{"alpha", u"bad"}});
  writeFile(path("config.vxc"), u"template fits\r\ntemplate refused\r\nbeta=x\r\nunknown=1\r\nnocheck=n\r\n");
  showPage();
  t->setSpec(&plugin);
  // The page was built before the plug-in was set, so both lists have to be built again to take it
  // into account.
  buildTerminalOptionsList();
  buildTerminalTemplateList();

  std::vector<std::string> ids, marked;
  for (const auto& o : ui.find_all("widget#terminals_templates_options > option")) {
    ids.push_back(utf8(o.attribute("id")));
    if (o.find_first("div.option.option_error_ver[titleid=error_ver]")) marked.push_back(ids.back());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "beta", "nocheck"}));
  EXPECT_EQ(marked, (std::vector<std::string>{"alpha", "beta", "nocheck"}));
  EXPECT_NE(t->getConfig().options.find("unknown"), nullptr);  // not listed, still in the configuration
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=fits]", "class")), "template");
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=refused]", "class")), "template error_ver");
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=refused]", "titleid")), "error_ver");
}

// Unlike edits of options, a version change goes to disk at once, which is why configModified is
// still false at the end.
TEST_F(editorTest, VersionSelectRewritesAPseudoTerminalAndNoVersionDeletesTheVersionFile) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  install.writeFile(vxfs::nativePath(path("version")), "7.1.15\n");
  showPage();
  t->terminalID::setVersion("7.1.15");
  // The flag is global, so it is raised for this one call and lowered again before anything else
  // runs.
  pseudoTerminalSelected = true;
  syncVersionSelect();
  pseudoTerminalSelected = false;
  EXPECT_STREQ(t->version, "6.2.79");
  // Searching backwards from position 0 tests for a prefix, so a line end after the number does
  // not matter.
  EXPECT_EQ(install.readFile(vxfs::nativePath(path("version"))).rfind("6.2.79", 0), 0u);

  ASSERT_TRUE(ui.choose("select#options_version", "option[value='noversion']"));
  onVersionChanged();
  EXPECT_EQ(t->getSpec(), nullptr);
  EXPECT_FALSE(vxfs::exists(path("version")));
  EXPECT_FALSE(console().configModified);
}

}  // namespace
