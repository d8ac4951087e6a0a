// The option editor window on the headless engine: its ways out and what each gives the caller, the save
// question of a template file, Apply and Restore, the placement, the editors each plug-in draws and checks,
// letter case in values, defaults in a terminal's own options, and the composed display value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/registry.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/terminal.h"
#include "vxc/page/dialogWindow.h"

namespace {

constexpr char16_t kEditor[] = u"RARodoveOptions";

class optionsDialogTest : public vxctest::optionDialogFixture {
 protected:
  // The width stored for the editor's placement; 1 stands for "not saved since".
  void forgetPlacement() {
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "optionswidth", 1));
  }
  bool placementSaved() {
    std::int32_t x = 0, y = 0, w = 1, h = 1;
    win_restorePosition("options", &x, &y, &w, &h);
    return w != 1;
  }
  int questions() const {
    int n = 0;
    for (const auto& b : boxes.shown()) n += b.box.text.find(u"Сохранить изменения?") != std::u16string::npos;
    return n;
  }
  // A template file's own list, edited with 6.2.79 and the option "timezone" shown.
  bool editTemplate(optionList& list, const char* show = "timezone") {
    return optionsDialog_editOptions(list, nullptr, specDescriptor(v6, show), optionsOfTemplate, v6, u"office", -1, -1,
                                     false, false);
  }
  static std::u16string value(const optionList& list, const char* key) {
    const option* o = list.find(key);
    return o ? std::u16string(o->value.c_str()) : u"<none>";
  }
};

enum class way { ok, apply, closeButton, enter, esc, closeBox };

void takeWay(htmlayout::test::Driver& ui, way w) {
  switch (w) {
    case way::ok:
      // No page of the console has an OK button; a plug-in's editor may draw one.
      ui.find("div#option_editor")
          .set_html(std::string("<button id=\"options_ok\">OK</button>"), SIH_APPEND_AFTER_LAST);
      ui.click("button#options_ok");
      break;
    case way::apply: ui.click("button#options_apply"); break;
    case way::closeButton: ui.click("button#options_cancel"); break;
    case way::enter: ui.enter(); break;
    case way::esc: ui.escape("body"); break;
    case way::closeBox: vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0); break;
  }
}

TEST_F(optionsDialogTest, EveryWayOutGivesTheCallerWhatWasConfirmed) {
  struct closeCase {
    const char* name;
    bool change;
    way how;
    int answer;  // to the save question; 0 when none is expected
    bool staysOpen, result, placement;
    const char16_t* timezone;
    int asked;
  };
  const closeCase cases[] = {
      {"OK unchanged", false, way::ok, 0, false, true, false, u"Europe/Berlin", 0},
      {"Close unchanged", false, way::closeButton, 0, false, true, true, u"Europe/Berlin", 0},
      {"Enter unchanged", false, way::enter, 0, false, true, true, u"Europe/Berlin", 0},
      {"Esc unchanged", false, way::esc, 0, false, false, true, u"Europe/Berlin", 0},
      {"close box unchanged", false, way::closeBox, 0, false, false, true, u"Europe/Berlin", 0},
      {"OK changed", true, way::ok, 0, false, true, true, u"Asia/Tokyo", 0},
      {"Close changed, Yes", true, way::closeButton, vxwin::IDYES, false, true, true, u"Asia/Tokyo", 1},
      {"Close changed, No", true, way::closeButton, vxwin::IDNO, false, true, true, u"Europe/Berlin", 1},
      {"Close changed, Cancel", true, way::closeButton, vxwin::IDCANCEL, true, false, true, u"Europe/Berlin", 1},
      {"Enter changed, Cancel", true, way::enter, vxwin::IDCANCEL, true, false, true, u"Europe/Berlin", 1},
      {"close box changed, Cancel", true, way::closeBox, vxwin::IDCANCEL, true, false, true, u"Europe/Berlin", 1},
      {"close box changed, Yes", true, way::closeBox, vxwin::IDYES, false, true, true, u"Asia/Tokyo", 1},
      {"Esc changed", true, way::esc, 0, false, false, true, u"Europe/Berlin", 0},
      // Apply keeps the window; the Esc that ends this case restores to what Apply confirmed.
      {"Apply changed", true, way::apply, 0, true, true, true, u"Asia/Tokyo", 0},
  };
  for (const closeCase& c : cases) {
    SCOPED_TRACE(c.name);
    forgetPlacement();
    boxes.clear();
    if (c.answer) boxes.answer(c.answer);
    optionList list;
    list.set("timezone", u"Europe/Berlin", nullptr);
    bool stayed = false;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr) << c.name;
      if (c.change) {
        ASSERT_TRUE(ui.set_value("input#editValue", u"Asia/Tokyo")) << c.name;
      }
      takeWay(ui, c.how);
      stayed = vxwin::isWindow(ui.window());
      if (stayed) ui.escape("body");
    });
    const bool result = editTemplate(list);
    EXPECT_FALSE(isOpen(kEditor)) << c.name;
    EXPECT_EQ(stayed, c.staysOpen) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(placementSaved(), c.placement) << c.name;
    EXPECT_EQ(value(list, "timezone"), c.timezone) << c.name;
    EXPECT_EQ(questions(), c.asked) << c.name;
  }
}

TEST_F(optionsDialogTest, SavingATemplateNamesTheTerminalsThatUseItAndNoStillLetsOkClose) {
  registerTemplate(new GUITemplatesFile("office"));
  std::vector<std::unique_ptr<::terminal>> owned;
  const char* macs[] = {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"};
  const char* names[] = {"office", "Office", "office"};  // another case is another name here
  for (int i = 0; i < 3; ++i) {
    owned.push_back(std::make_unique<::terminal>(nettest::macOf(macs[i])));
    owned.back()->getConfig().addTemplateName(names[i]);
    ASSERT_TRUE(uiTerminals::add(owned.back().get()));
  }
  EXPECT_EQ(optionsDialog_terminalsListingFile("office"), u"00:11:22:33:44:01\n00:11:22:33:44:03\n");
  EXPECT_EQ(optionsDialog_terminalsListingFile("nowhere"), u"");

  optionList list;
  list.set("timezone", u"Europe/Berlin", nullptr);
  boxes.answer(vxwin::IDNO);
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue", u"Asia/Tokyo");
    takeWay(ui, way::ok);
  });
  EXPECT_TRUE(editTemplate(list));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Сохранение параметров подключаемого файла office повлияет на параметры следующих терминалов:\n"
            u"00:11:22:33:44:01\n00:11:22:33:44:03\nСохранить изменения?");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  EXPECT_EQ(value(list, "timezone"), u"Europe/Berlin");
  uiTerminals::reset();
}

TEST_F(optionsDialogTest, ConnectionFilesAreFoundOnEitherMonitorInAnyCase) {
  registerConnection(new GUIConnectionsFile("Desk"));
  std::vector<std::unique_ptr<::terminal>> owned;
  const char* macs[] = {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"};
  for (const char* mac : macs) {
    owned.push_back(std::make_unique<::terminal>(nettest::macOf(mac)));
    ASSERT_TRUE(uiTerminals::add(owned.back().get()));
  }
  auto addEntry = [](::terminal& t, bool monitor2, const char* name) {
    screenList& screens = t.getConfig().screens(monitor2);
    if (screens.count == 0) screens.push(new screen);
    screens.item[0]->connections.push(new connectionEntry(name));
  };
  addEntry(*owned[0], false, "DESK");
  addEntry(*owned[0], true, "desk");  // listed once all the same
  addEntry(*owned[2], true, "Desk");
  EXPECT_EQ(optionsDialog_terminalsUsingFile("desk"), u"00:11:22:33:44:01\n00:11:22:33:44:03\n");
  EXPECT_EQ(optionsDialog_terminalsUsingFile("Other"), u"");
  uiTerminals::reset();
}

TEST_F(optionsDialogTest, RestoreAfterApplyReturnsToWhatApplyConfirmed) {
  optionList list;
  list.set("timezone", u"Europe/Berlin", nullptr);
  std::u16string afterRestore;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue", u"Asia/Tokyo");
    ui.click("button#options_apply");
    EXPECT_TRUE(ui.has_state("button#options_apply", STATE_DISABLED));
    ui.set_value("input#editValue", u"America/Denver");
    optionsDialog_applyEditor(nullptr);
    EXPECT_FALSE(ui.has_state("button#options_restore", STATE_DISABLED));
    ui.click("button#options_restore");
    afterRestore = ui.attribute("input#editValue", "value");
    ui.click("button#options_cancel");
  });
  EXPECT_TRUE(editTemplate(list));
  EXPECT_EQ(afterRestore, u"Asia/Tokyo");
  EXPECT_EQ(value(list, "timezone"), u"Asia/Tokyo");
}

TEST_F(optionsDialogTest, ASmallSavedPlacementOpensAtTheLeastSize) {
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k), reg::ok);
  const std::int32_t values[4] = {40, 30, 300, 200};
  const char* names[4] = {"optionsposX", "optionsposY", "optionswidth", "optionsheight"};
  for (int i = 0; i < 4; ++i) reg::setValue(k, std::string_view(names[i]), reg::dword, &values[i], 4);
  reg::closeKey(k);
  vxwin::Rect r;
  std::u16string title;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    vxwin::getWindowRect(ui.window(), &r);
    title = vxwin::getWindowText(ui.window());
    ui.escape("body");
  });
  optionList list;
  editTemplate(list);
  EXPECT_EQ(r, (vxwin::Rect{40, 30, 1040, 630}));
  EXPECT_EQ(title, u"Параметры office");
}

// Each plug-in's editors: every listed option draws an editor whose shown value is the default, and a value
// put into the editor is checked by the option's own rule when the user moves to another row.
TEST_F(optionsDialogTest, EveryEditorOfBothVersionsDrawsReadsAndChecks) {
  struct valueCase {
    const char* option;
    const char* control;      // the editor's field
    const char16_t* refused;  // tried first; null when the field cannot hold a wrong value
    const char16_t* accepted;
  };
  const valueCase values[] = {
      {"timezone", "input#editValue", u"Asia Tokyo", u"Asia/Tokyo"},
      {"log_level", "input#editValue", u"9", u"7"},
      {"language", "select#editValue", nullptr, u"en"},
      {"kbd_layout", "input#editValue", u"de,fr,us,it,es", u"de,fr,us"},
      {"video", "widget#editValue", nullptr, u"1920x1080"},
      {"syslog_server", "input#editValue", u"300.1.1.1", u"192.0.2.10"},
  };
  for (const specPlugin* spec : {v6, v7}) {
    const std::string version = spec->version;
    optionList list;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      const optionsEditor& ed = optionsEditorState();
      auto rowOf = [&](const char* name) {
        for (const auto& row : ui.find_all("table#terminal_options tr"))
          if (row.utf8_text() == name) return row;
        return htmlayout::dom::element();
      };
      const auto rows = ui.find_all("table#terminal_options tr");
      ASSERT_GT(rows.size(), 20u) << version;
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string name = rows[i].utf8_text();
        const optionDescriptor* d = specDescriptor(spec, name.c_str());
        ASSERT_NE(d, nullptr) << version << " " << name;
        EXPECT_FALSE(d->flags & SPEC_FLAG_HIDDEN) << version << " " << name;
        boxes.clear();
        ASSERT_TRUE(ui.click(rows[i].child(0))) << version << " " << name;
        EXPECT_TRUE(boxes.shown().empty()) << version << ": leaving the untouched editor before " << name;
        EXPECT_EQ(ed.selectedOption, d) << version << " " << name;
        EXPECT_TRUE(ui.exists("div#option_editor .option_editor #editValue")) << version << " " << name;
        EXPECT_EQ(ui.text("i#resultValue"), d->defaultValue) << version << " " << name;
        EXPECT_EQ(utf8(ui.text("div.editor_value")), "Значение: " + name + "=" + utf8(d->defaultValue));
      }
      for (const auto& b : boxes.shown())
        ADD_FAILURE() << version << ": an untouched editor asked " << utf8(b.box.text);
      for (const valueCase& c : values) {
        for (const char16_t* v : {c.refused, c.accepted}) {
          if (!v) continue;
          boxes.clear();
          if (v == c.refused || !c.refused) {
            ASSERT_TRUE(ui.click(rowOf(c.option).child(0))) << version << " " << c.option;
          }
          const std::string control = c.control;
          if (control.rfind("input", 0) == 0) {
            ASSERT_TRUE(ui.set_value(control, v));
          } else {
            ASSERT_TRUE(ui.choose(control, "option[value='" + utf8(v) + "']")) << version << " " << c.option;
          }
          ASSERT_TRUE(ui.click(rowOf("bpp").child(0)));
          if (v == c.accepted) {
            EXPECT_TRUE(boxes.shown().empty()) << version << " " << c.option;
            EXPECT_EQ(value(ed.workingList, c.option), v) << version << " " << c.option;
            EXPECT_EQ(utf8(rowOf(c.option).child(0).attribute("class")), "checked") << version << " " << c.option;
            EXPECT_EQ(ed.selectedOption, specDescriptor(spec, "bpp"));
          } else {
            ASSERT_EQ(boxes.shown().size(), 1u) << version << " " << c.option;
            EXPECT_EQ(boxes.shown()[0].box.text, u"Указано неверное значение");
            EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
            EXPECT_EQ(ed.selectedOption, specDescriptor(spec, c.option)) << "the refused option stays shown";
            EXPECT_EQ(value(ed.workingList, c.option), u"<none>");
          }
        }
      }
      ui.escape("body");
    });
    optionsDialog_editOptions(list, nullptr, nullptr, optionsOfTemplate, spec, u"t", -1, -1, false, false);
  }
}

TEST_F(optionsDialogTest, OnlyLetterCaseIsStillAChange) {
  struct caseCase {
    const char16_t* before;  // null: not in the list
    const char16_t* typed;
    const char16_t* after;
  };
  const caseCase cases[] = {
      {u"Europe/Berlin", u"europe/berlin", u"europe/berlin"},
      // The default is "Europe/Moscow": another spelling of it is a value of its own.
      {nullptr, u"europe/moscow", u"europe/moscow"},
      {u"Asia/Tokyo", u"Europe/Moscow", u"<none>"},
  };
  for (const caseCase& c : cases) {
    optionList list;
    if (c.before) list.set("timezone", c.before, nullptr);
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ui.set_value("input#editValue", c.typed);
      ui.click("button#options_apply");
      ui.click("button#options_cancel");
    });
    EXPECT_TRUE(editTemplate(list));
    EXPECT_EQ(value(list, "timezone"), c.after) << utf8(c.typed);
  }
}

TEST_F(optionsDialogTest, TheDefaultInOwnOptionsIsDroppedUnlessATemplateSaysOtherwise) {
  GUITemplatesFile* office = new GUITemplatesFile("office");
  office->set("log_level", u"6", nullptr);
  registerTemplate(office);
  struct defaultCase {
    const char* option;
    bool fromTemplate;
    const char16_t* own;  // what the own list keeps
    const char16_t* source;
  };
  const defaultCase cases[] = {
      {"timezone", false, u"<none>", u"Значение по умолчанию"},
      {"log_level", true, u"4", u"Конфигурация терминала"},
  };
  for (const defaultCase& c : cases) {
    GUIConfigFile config;
    config.options.set(c.option, u"5", nullptr);
    if (c.option == std::string("timezone")) config.options.set("timezone", u"Asia/Tokyo", nullptr);
    config.addTemplateName("office");
    config.resolveTemplates();
    optionList list(config.options);
    std::u16string source;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ui.set_value("input#editValue", specDescriptor(v6, c.option)->defaultValue);
      ui.click("button#options_apply");
      source = ui.text("i#resultSource");
      ui.click("button#options_cancel");
    });
    EXPECT_TRUE(optionsDialog_editOptions(list, &config, specDescriptor(v6, c.option), optionsOfTerminal, v6, u"t", -1,
                                          -1, false, false));
    EXPECT_EQ(value(list, c.option), c.own) << c.option;
    EXPECT_EQ(value(config.options, c.option), c.own) << c.option;
    EXPECT_EQ(source, c.source) << c.option;
  }
}

TEST_F(optionsDialogTest, ComposedDisplayValueJoinsTheVideoParts) {
  struct composeCase {
    std::vector<std::pair<const char*, const char16_t*>> parts;
    const char16_t* expected;
  };
  const composeCase cases[] = {
      {{{"resolution", u"1920x1080"}, {"refresh", u"60"}, {"noddc", u"on"}, {"connector", u"HDMI-1"}},
       u"1920x1080,60 Hz,noddc,HDMI-1"},
      {{{"resolution", u"1280x1024"}, {"refresh", u"AUTO"}}, u"1280x1024,AUTO"},
      {{{"modeline", u"84.75 1366 1431 1567 1776 768 771 781 798"}}, u"\"84.75 1366 1431 1567 1776 768 771 781 798\""},
  };
  for (const composeCase& c : cases) {
    optionList list;
    for (const auto& [key, v] : c.parts) list.set(key, v, nullptr);
    bool applied = true;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      const vxwin::UINT message = vxwin::registerWindowMessage(u"WM_COPY_DISPLAY_PARAMETERS");
      vxwin::LRESULT r = 0;
      vxwin::sendMessage(ui.window(), message, 0, reinterpret_cast<vxwin::LPARAM>("timezone"), &r);  // not shown
      EXPECT_EQ(value(optionsEditorState().workingList, "video"), u"<none>");
      vxwin::sendMessage(ui.window(), message, 0, reinterpret_cast<vxwin::LPARAM>("VIDEO"), &r);
      EXPECT_EQ(r, 1);
      applied = optionsEditorState().applied;
      EXPECT_TRUE(optionsEditorState().dirty);
      EXPECT_FALSE(ui.has_state("button#options_apply", STATE_DISABLED));
      ui.click("button#options_apply");
      ui.escape("body");
    });
    EXPECT_TRUE(editTemplate(list, "video"));
    EXPECT_FALSE(applied);
    EXPECT_EQ(value(list, "video"), c.expected);
  }
}

TEST_F(optionsDialogTest, AHiddenPreselectionShowsTheFirstOptionAndNoVersionSwitchesToManualRows) {
  optionList list;
  list.set("timezone", u"Asia/Tokyo", nullptr);
  const optionDescriptor* hidden = specDescriptor(v6, "resolution");
  ASSERT_TRUE(hidden->flags & SPEC_FLAG_HIDDEN);
  bool compact = false;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    EXPECT_EQ(optionsEditorState().selectedOption, v6->byIndex(0));
    EXPECT_FALSE(ui.exists("table#terminal_options td:contains(resolution)"));
    ASSERT_TRUE(ui.choose("select#options_version", "option[value='6.2.79']"));  // the same: nothing happens
    EXPECT_TRUE(ui.exists("table#terminal_options"));
    ASSERT_TRUE(ui.choose("select#options_version", "option[value=noversion]"));
    compact = optionsEditorState().compactLayout;
    EXPECT_FALSE(ui.exists("table#terminal_options"));
    EXPECT_EQ(ui.attribute("input#editName0", "value"), u"timezone");
    EXPECT_EQ(ui.attribute("input#editValue0", "value"), u"Asia/Tokyo");
    ui.escape("body");
  });
  optionsDialog_editOptions(list, nullptr, hidden, optionsOfTemplate, v6, u"t", -1, -1, false, false);
  EXPECT_TRUE(compact);
  EXPECT_TRUE(boxes.shown().empty()) << "no version test without a version";
}

TEST_F(optionsDialogTest, WithoutAPlugInTheEditorIsRefusedAndReported) {
  optionList list;
  EXPECT_FALSE(
      optionsDialog_editOptions(list, nullptr, nullptr, optionsOfTemplate, nullptr, u"t", -1, -1, false, false));
  int reports = 0;
  for (const auto& p : recorder.places()) reports += p.rfind("optionsDialog:", 0) == 0;
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(isOpen(kEditor));
}

}  // namespace

namespace {

// Picking another version inside the window re-tests the list, gives the terminal under edit that version
// and keeps the option that was shown.
TEST_F(optionsDialogTest, AnotherVersionInsideTheWindowBecomesTheTerminalsVersion) {
  ::terminal t(nettest::macOf("00:11:22:33:44:55"));
  t.setSpec(const_cast<specPlugin*>(v6));
  currentTerminal = &t;
  GUIConfigFile config;
  config.options.set("timezone", u"Asia/Tokyo", nullptr);
  optionList list(config.options);
  std::string shown;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ASSERT_TRUE(ui.choose("select#options_version", "option[value='7.1.15']"));
    shown = optionsEditorState().selectedOption ? optionsEditorState().selectedOption->name : "";
    EXPECT_EQ(ui.attribute("select#options_version option:checked", "value"), u"7.1.15");
    ui.click("button#options_cancel");
  });
  optionsDialog_editOptions(list, &config, specDescriptor(v6, "timezone"), optionsOfTerminal, v6, u"t", -1, -1, false,
                            false);
  currentTerminal = nullptr;
  EXPECT_EQ(t.getSpec(), v7);
  EXPECT_STREQ(t.version, "7.1.15");
  EXPECT_EQ(shown, "timezone");
}

}  // namespace

namespace {

// Shown only: no button or select that changes anything, fields that take no typing, and nothing taken.
TEST_F(optionsDialogTest, AReadOnlyListIsShownButNotChanged) {
  for (const bool manual : {false, true}) {
    optionList list;
    list.set("timezone", u"Asia/Tokyo", nullptr);
    std::vector<std::string> buttons;
    bool typed = true, versionSelect = true, newRow = true;
    std::u16string shownValue;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      for (const auto& b : ui.find_all("button")) buttons.push_back(utf8(b.attribute("id")));
      versionSelect = ui.exists("select#options_version");
      newRow = ui.exists("input#new_editName");
      typed = ui.type(manual ? "input#editValue0" : "input#editValue", u"x");
      shownValue = manual ? ui.attribute("input#editValue0", "value") : ui.text("i#resultValue");
      ui.click("button#options_cancel");
    });
    if (manual) {
      optionsDialog_editFileOptions(list, nullptr, "", optionsOfTemplate, u"t", -1, -1, false, true);
    } else {
      optionsDialog_editOptions(list, nullptr, specDescriptor(v6, "timezone"), optionsOfTemplate, v6, u"t", -1, -1,
                                false, true);
    }
    EXPECT_EQ(buttons, std::vector<std::string>{"options_cancel"}) << manual;
    EXPECT_FALSE(versionSelect) << manual;
    EXPECT_FALSE(newRow) << manual;
    EXPECT_FALSE(typed) << manual;
    EXPECT_EQ(shownValue, u"Asia/Tokyo") << manual;
    EXPECT_EQ(value(list, "timezone"), u"Asia/Tokyo") << manual;
    EXPECT_EQ(list.count(), 1u) << manual;
  }
}

}  // namespace
