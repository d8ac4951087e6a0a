// The option editor window on the headless engine: its ways out and what each gives the caller, the save
// question of a template file, Apply and Restore, the placement, the editors each plug-in draws and checks,
// letter case in values, defaults in a terminal's own options, and the composed display value.
#include "common/specLoad.h"
#include "common/versionController.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "tests/support/testValues.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/terminal.h"
#include "vxc/page/dialogWindow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Opens the editor with a scripted callback waiting for its window and compares what the caller
// gets back: the returned bool and the option list. Lists with a version go through
// optionsDialog_editOptions and manual rows through optionsDialog_editFileOptions; while the
// window is open, optionsEditorState() shows the working list, which reaches the caller's list
// only when confirmed. The version select tests open no editor and load the select's markup into a
// page of their own. Terminals, templates, installed versions and loaded plug-ins are global, so
// tests set them up first and clear them before the objects they point to go away.
constexpr char16_t kEditor[] = u"RARodoveOptions";

class optionsDialogTest : public vxctest::optionDialogFixture {
 protected:
  // The width stored for the editor's placement; 1 stands for "not saved since".
  void forgetPlacement() {
    ASSERT_TRUE(vxtest::writeDword(reg::hkcu, "Software\\Varnex\\RARodove", "optionswidth", 1));
  }
  // Counts on forgetPlacement having run before the editor opened, since any width other than 1 is
  // taken as a fresh save.
  bool placementSaved() {
    std::int32_t x = 0, y = 0, w = 1, h = 1;
    win_restorePosition("options", &x, &y, &w, &h);
    return w != 1;
  }
  // Counts just the boxes that contain the save question, so an error box does not disturb the
  // number.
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

// Has to be called from inside the editor's callback. The ok way first appends a button with the
// id the window reacts to, then clicks it.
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
    // staysOpen is judged right after the way out is taken, but result and placement only after
    // the whole call, which may include a closing Esc.
    bool staysOpen, result, placement;
    const char16_t* timezone;
    int asked;
  };
  // Take "Close changed, Cancel": the box is answered Cancel, so the window is still there and
  // stayed becomes true. The Esc that follows discards Asia/Tokyo, so the call gives false with
  // Europe/Berlin in the list and the placement saved. Answering No differs: the window closes and
  // the caller gets true, though the old value stands.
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
    // Done for each case, because a placement saved by the previous one would otherwise count for
    // this one.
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
      // The editor runs inside the call below, which returns only when the window is gone, so a
      // window that stayed open has to be closed here.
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

// OK asks nothing in the table above, where no terminal lists the template. Here two do, so OK
// asks as well, and the answer No still closes the window and gives true but leaves the list as it
// was.
TEST_F(optionsDialogTest, SavingATemplateNamesTheTerminalsThatUseItAndNoStillLetsOkClose) {
  registerTemplate(new GUITemplatesFile("office"));
  std::vector<std::unique_ptr<::terminal>> owned;
  const char* macs[] = {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"};
  const char* names[] = {"office", "Office", "office"};  // another case is another name here
  for (int i = 0; i < 3; ++i) {
    // The vector owns the terminals and uiTerminals is given plain pointers, so the registry is
    // reset at the end of the test, before the vector is destroyed.
    owned.push_back(std::make_unique<::terminal>(nettest::macOf(macs[i])));
    owned.back()->getConfig().addTemplateName(names[i]);
    ASSERT_TRUE(uiTerminals::add(owned.back().get()));
  }
  // The comparison is exact, so the first and third terminals match and "Office" does not. Each
  // address ends with a line break, the last one too, which lets the question text follow
  // directly.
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

// Connection names are compared without regard to case, unlike the template names in the test
// above.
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
    // The monitor asked for may have no screen yet, and an entry needs one to sit in.
    if (screens.count == 0) screens.push(new screen);
    screens.item[0]->connections.push(new connectionEntry(name));
  };
  addEntry(*owned[0], false, "DESK");
  addEntry(*owned[0], true, "desk");  // listed once all the same
  addEntry(*owned[2], true, "Desk");
  // The first terminal uses the file on both monitors yet appears once, the second not at all, and
  // the third is found through its second monitor alone.
  EXPECT_EQ(optionsDialog_terminalsUsingFile("desk"), u"00:11:22:33:44:01\n00:11:22:33:44:03\n");
  EXPECT_EQ(optionsDialog_terminalsUsingFile("Other"), u"");
  // Must come before owned goes out of scope, because the registry still points to its terminals.
  uiTerminals::reset();
}

TEST_F(optionsDialogTest, RestoreAfterApplyReturnsToWhatApplyConfirmed) {
  optionList list;
  list.set("timezone", u"Europe/Berlin", nullptr);
  std::u16string afterRestore;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue", u"Asia/Tokyo");
    ui.click("button#options_apply");
    // Apply turns itself off again once nothing is pending.
    EXPECT_TRUE(ui.has_state("button#options_apply", STATE_DISABLED));
    ui.set_value("input#editValue", u"America/Denver");
    // Takes the typed America/Denver into the working list without confirming it, which gives
    // Restore something to undo.
    optionsDialog_applyEditor(nullptr);
    EXPECT_FALSE(ui.has_state("button#options_restore", STATE_DISABLED));
    ui.click("button#options_restore");
    afterRestore = ui.attribute("input#editValue", "value");
    // After Restore nothing is pending, so closing asks no question and no answer has to be
    // queued.
    ui.click("button#options_cancel");
  });
  EXPECT_TRUE(editTemplate(list));
  EXPECT_EQ(afterRestore, u"Asia/Tokyo");
  EXPECT_EQ(value(list, "timezone"), u"Asia/Tokyo");
}

TEST_F(optionsDialogTest, ASmallSavedPlacementOpensAtTheLeastSize) {
  reg::Key k = reg::invalidKey;
  ASSERT_EQ(reg::createKey(reg::hkcu, std::string_view("Software\\Varnex\\RARodove"), &k), reg::ok);
  // Position 40,30 and size 300 by 200. The position is kept and the size raised to 1000 by 600,
  // so the window's right edge is 40 + 1000 = 1040 and its bottom 30 + 600 = 630.
  const std::int32_t values[4] = {40, 30, 300, 200};
  const char* names[4] = {"optionsposX", "optionsposY", "optionswidth", "optionsheight"};
  for (int i = 0; i < 4; ++i) reg::setValue(k, std::string_view(names[i]), reg::dword, &values[i], 4);
  reg::closeKey(k);
  vxwin::Rect r;
  std::u16string title;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    // Read while the window exists; after the call there is no window left to measure.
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
  // Each refused value breaks its option's own rule: a blank instead of the slash, a level that is
  // too high, five layouts where three pass, a first octet above 255. The select and the video
  // widget offer fixed choices, so nothing wrong can be entered there.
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
      // A reference to the live state, so the checks below see the selection and working list
      // change with each click.
      const optionsEditor& ed = optionsEditorState();
      // Searches the table anew on each call and matches the whole name. An unknown name gives an
      // empty element, on which the click then fails.
      auto rowOf = [&](const char* name) {
        for (const auto& row : ui.find_all("table#terminal_options tr"))
          if (row.utf8_text() == name) return row;
        return htmlayout::dom::element();
      };
      const auto rows = ui.find_all("table#terminal_options tr");
      // Makes sure that the loop below has rows to go through; with an empty table it would pass
      // without testing anything.
      ASSERT_GT(rows.size(), 20u) << version;
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string name = rows[i].utf8_text();
        const optionDescriptor* d = specDescriptor(spec, name.c_str());
        ASSERT_NE(d, nullptr) << version << " " << name;
        EXPECT_FALSE(d->flags & SPEC_FLAG_HIDDEN) << version << " " << name;
        boxes.clear();
        // Moving to this row also makes the window check the editor being left. That one was never
        // touched, so its default must pass without a box.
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
          // The row is clicked for the first value tried. After a refusal the editor is still on
          // that option, so the accepted value goes straight into it, which also proves that the
          // user can correct the mistake in place.
          if (v == c.refused || !c.refused) {
            ASSERT_TRUE(ui.click(rowOf(c.option).child(0))) << version << " " << c.option;
          }
          const std::string control = c.control;
          // An input takes any text, while the select and the widget are set by choosing one of
          // their options.
          if (control.rfind("input", 0) == 0) {
            ASSERT_TRUE(ui.set_value(control, v));
          } else {
            ASSERT_TRUE(ui.choose(control, "option[value='" + utf8(v) + "']")) << version << " " << c.option;
          }
          // Going to another row is what triggers the check. bpp serves as the target since it is
          // in neither the value table nor the set of options changed here.
          ASSERT_TRUE(ui.click(rowOf("bpp").child(0)));
          if (v == c.accepted) {
            EXPECT_TRUE(boxes.shown().empty()) << version << " " << c.option;
            EXPECT_EQ(value(ed.workingList, c.option), v) << version << " " << c.option;
            // The row of an option that now has a value in the list is marked "checked".
            EXPECT_EQ(utf8(rowOf(c.option).child(0).attribute("class")), "checked") << version << " " << c.option;
            EXPECT_EQ(ed.selectedOption, specDescriptor(spec, "bpp"));
          } else {
            // A refusal shows one box, keeps the selection where it was and leaves nothing in the
            // working list.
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
  // In the last case the typed text is exactly the default, so the option is removed from the list
  // instead of being stored; the lower-case spelling in the second case is not the default and is
  // kept.
  const caseCase cases[] = {
      {u"Europe/Berlin", u"europe/berlin", u"europe/berlin"},
      // The default is "Europe/Moscow": another spelling of it is a value of its own.
      {nullptr, u"europe/moscow", u"europe/moscow"},
      {u"Asia/Tokyo", u"Europe/Moscow", u"<none>"},
  };
  for (const caseCase& c : cases) {
    optionList list;
    // With no value in the list the editor starts from the default.
    if (c.before) list.set("timezone", c.before, nullptr);
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ui.set_value("input#editValue", c.typed);
      // Apply confirms the value, so the close button that follows asks nothing and the call gives
      // true.
      ui.click("button#options_apply");
      ui.click("button#options_cancel");
    });
    EXPECT_TRUE(editTemplate(list));
    EXPECT_EQ(value(list, "timezone"), c.after) << utf8(c.typed);
  }
}

// Dropping a default is right only where the default is what remains. The template sets log_level
// to 6, so an own value equal to the default 4 has to stay, or the terminal would get 6. The
// template says nothing about timezone, so there the default can go.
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
    // For timezone the 5 is replaced at once by the next line; for log_level it stays as an own
    // value that differs from both the template's 6 and the default 4.
    config.options.set(c.option, u"5", nullptr);
    if (c.option == std::string("timezone")) config.options.set("timezone", u"Asia/Tokyo", nullptr);
    config.addTemplateName("office");
    // Resolved after the template is registered and named, so that its log_level takes part when
    // the editor works out where a value comes from.
    config.resolveTemplates();
    optionList list(config.options);
    std::u16string source;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ui.set_value("input#editValue", specDescriptor(v6, c.option)->defaultValue);
      ui.click("button#options_apply");
      // Read after Apply has updated the pane and before the window closes.
      source = ui.text("i#resultSource");
      ui.click("button#options_cancel");
    });
    EXPECT_TRUE(optionsDialog_editOptions(list, &config, specDescriptor(v6, c.option), optionsOfTerminal, v6, u"t", -1,
                                          -1, false, false));
    EXPECT_EQ(value(list, c.option), c.own) << c.option;
    // With a configuration given, confirming has to reach its own options as well as the list
    // passed in.
    EXPECT_EQ(value(config.options, c.option), c.own) << c.option;
    EXPECT_EQ(source, c.source) << c.option;
  }
}

TEST_F(optionsDialogTest, ComposedDisplayValueJoinsTheVideoParts) {
  struct composeCase {
    std::vector<std::pair<const char*, const char16_t*>> parts;
    const char16_t* expected;
  };
  // The parts are joined by commas in a fixed order: a numeric refresh gets " Hz" but AUTO stands
  // as it is, noddc set to "on" adds its own name, and a modeline is put in quotes because it
  // contains blanks.
  const composeCase cases[] = {
      {{{"resolution", u"1920x1080"}, {"refresh", u"60"}, {"noddc", u"on"}, {"connector", u"HDMI-1"}},
       u"1920x1080,60 Hz,noddc,HDMI-1"},
      {{{"resolution", u"1280x1024"}, {"refresh", u"AUTO"}}, u"1280x1024,AUTO"},
      {{{"modeline", u"84.75 1366 1431 1567 1776 768 771 781 798"}}, u"\"84.75 1366 1431 1567 1776 768 771 781 798\""},
  };
  for (const composeCase& c : cases) {
    optionList list;
    // The parts are ordinary options of the same list; video itself is not set, so its value can
    // only come from the message below.
    for (const auto& [key, v] : c.parts) list.set(key, v, nullptr);
    // Starts as true, so the later check for false proves that the callback ran and that taking
    // the composed value did not confirm it.
    bool applied = true;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      const vxwin::UINT message = vxwin::registerWindowMessage(u"WM_COPY_DISPLAY_PARAMETERS");
      vxwin::LRESULT r = 0;
      // The message names the option it is meant for. The editor shows video, so one for timezone
      // must change nothing.
      vxwin::sendMessage(ui.window(), message, 0, reinterpret_cast<vxwin::LPARAM>("timezone"), &r);  // not shown
      EXPECT_EQ(value(optionsEditorState().workingList, "video"), u"<none>");
      // The name is matched without regard to case, and the reply 1 says that the value was taken.
      vxwin::sendMessage(ui.window(), message, 0, reinterpret_cast<vxwin::LPARAM>("VIDEO"), &r);
      EXPECT_EQ(r, 1);
      applied = optionsEditorState().applied;
      EXPECT_TRUE(optionsEditorState().dirty);
      EXPECT_FALSE(ui.has_state("button#options_apply", STATE_DISABLED));
      // Confirms the composed value, which is why the Esc after it keeps the value and the call
      // still gives true.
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
  // Guards the premise: if the plug-in did not hide resolution, the test would prove nothing.
  ASSERT_TRUE(hidden->flags & SPEC_FLAG_HIDDEN);
  bool compact = false;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    // A hidden option has no row to select, so the editor falls back to the plug-in's first one.
    EXPECT_EQ(optionsEditorState().selectedOption, v6->byIndex(0));
    EXPECT_FALSE(ui.exists("table#terminal_options td:contains(resolution)"));
    ASSERT_TRUE(ui.choose("select#options_version", "option[value='6.2.79']"));  // the same: nothing happens
    EXPECT_TRUE(ui.exists("table#terminal_options"));
    // Dropping the version swaps the option table for manual rows within the same window; the
    // existing option becomes row 0 with its name and value in two fields.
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
  // rfind with position 0 tests whether the place starts with the prefix; the comparison adds 1 or
  // 0 to the count.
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
  // The fixture holds its plug-ins as pointers to const and setSpec takes a plain one, hence the
  // cast.
  t.setSpec(const_cast<specPlugin*>(v6));
  currentTerminal = &t;
  GUIConfigFile config;
  // An option that both versions know, so the switch brings up no incompatible-version dialog and
  // the same option can stay selected.
  config.options.set("timezone", u"Asia/Tokyo", nullptr);
  optionList list(config.options);
  std::string shown;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ASSERT_TRUE(ui.choose("select#options_version", "option[value='7.1.15']"));
    // Falls back to an empty name if the switch left no option selected, so the check fails
    // cleanly instead of reading through null.
    shown = optionsEditorState().selectedOption ? optionsEditorState().selectedOption->name : "";
    EXPECT_EQ(ui.attribute("select#options_version option:checked", "value"), u"7.1.15");
    ui.click("button#options_cancel");
  });
  optionsDialog_editOptions(list, &config, specDescriptor(v6, "timezone"), optionsOfTerminal, v6, u"t", -1, -1, false,
                            false);
  // The terminal lives on the stack, so the global pointer is cleared before the test ends.
  currentTerminal = nullptr;
  EXPECT_EQ(t.getSpec(), v7);
  EXPECT_STREQ(t.version, "7.1.15");
  EXPECT_EQ(shown, "timezone");
}

}  // namespace

namespace {

// Shown only: no button or select that changes anything, fields that take no typing, and nothing taken.
TEST_F(optionsDialogTest, AReadOnlyListIsShownButNotChanged) {
  // Both layouts are tried, the option table with a version and the manual rows without one, since
  // they use different fields.
  for (const bool manual : {false, true}) {
    optionList list;
    list.set("timezone", u"Asia/Tokyo", nullptr);
    std::vector<std::string> buttons;
    // The flags start with the value the checks refuse, so a callback that never ran cannot pass
    // for a read-only window.
    bool typed = true, versionSelect = true, newRow = true;
    std::u16string shownValue;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      for (const auto& b : ui.find_all("button")) buttons.push_back(utf8(b.attribute("id")));
      versionSelect = ui.exists("select#options_version");
      newRow = ui.exists("input#new_editName");
      // Typing is tried with a key press and not set_value, because the field itself has to refuse
      // the input.
      typed = ui.type(manual ? "input#editValue0" : "input#editValue", u"x");
      shownValue = manual ? ui.attribute("input#editValue0", "value") : ui.text("i#resultValue");
      ui.click("button#options_cancel");
    });
    if (manual) {
      // The last argument, false in the other tests, asks for the read-only window.
      optionsDialog_editFileOptions(list, nullptr, "", optionsOfTemplate, u"t", -1, -1, false, true);
    } else {
      optionsDialog_editOptions(list, nullptr, specDescriptor(v6, "timezone"), optionsOfTemplate, v6, u"t", -1, -1,
                                false, true);
    }
    // Close is the sole button left: no Apply, no Restore and, in the manual layout, no delete
    // buttons.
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

// The version select of the option editor and the main page: which installed versions it offers, which one
// it marks, and how a changed select is read back into a loaded plug-in.
namespace {

using vxtest::utf8;

class versionSelectTest : public vxctest::terminalFixture {
 protected:
  // No real window stands behind this handle; the page exists in the headless engine alone and is
  // ended by hand in TearDown.
  HWND page = reinterpret_cast<HWND>(uintptr_t{0x7C10});
  htmlayout::test::Driver ui{page};

  void TearDown() override {
    bool handled = false;
    HTMLayoutProcND(page, 0x0082, 0, 0, &handled);  // WM_NCDESTROY: the page goes
    vxctest::terminalFixture::TearDown();
  }
  // Version folders under a TFTP root of the test's own; the plug-ins loaded are a separate choice.
  void install_(const std::vector<std::string>& folders, const std::vector<std::string>& plugins) {
    const std::string root = install.folder(6) + "versions/";
    for (const std::string& name : folders) {
      // The folder is filled with its version, varnex.pxe and packages files before the scan reads
      // the tree.
      install.writeFile(root + name + "/version", name + "\n");
      install.writeFile(root + name + "/varnex.pxe", "pxe");
      install.writeFile(root + name + "/packages", "list");
    }
    // Both registries are global and would still hold the previous case's versions and plug-ins,
    // so each is emptied before it is filled again.
    installedVersions.reset();
    installedVersions.scan(vxtest::TempInstall::console(root).c_str());
    specLibraries.clear();
    for (const std::string& p : plugins)
      specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder(p)).c_str());
  }
  void show(const std::u16string& select) {
    const std::string html = "<html><body><div>" + utf8(select) + "</div></body></html>";
    ASSERT_TRUE(
        HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  }
  // Lists the option values in page order, with "*" added to one that has the selected attribute,
  // so order and mark can be compared together: "7.1.15*", "6.2.79", "noversion".
  std::vector<std::string> offered() const {
    std::vector<std::string> out;
    for (const auto& o : ui.find_all("select#options_version option")) {
      std::string v = utf8(o.attribute("value"));
      if (o.get_attribute("selected")) v += "*";
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(versionSelectTest, OffersLoadedVersionsNewestFirstAndMarksTheGivenOne) {
  VX_REQUIRE_PLUGIN("6.2.79");
  VX_REQUIRE_PLUGIN("7.1.15");
  struct selectCase {
    const char* name;
    std::vector<std::string> folders, plugins;
    const char* selected;  // the version given to the select, null for none
    std::vector<std::string> expected;
  };
  // The folders are given oldest first and must come out newest first, with "noversion" last. A
  // plug-in counts as well as a folder: 5.0.1 has a folder but no plug-in and is left out.
  const selectCase cases[] = {
      {"both installed", {"6.2.79", "7.1.15"}, {"6.2.79", "7.1.15"}, "7.1.15", {"7.1.15*", "6.2.79", "noversion"}},
      {"no spec marks Без версии",
       {"6.2.79", "7.1.15"},
       {"6.2.79", "7.1.15"},
       nullptr,
       {"7.1.15", "6.2.79", "noversion*"}},
      // A folder without a loaded plug-in is not offered.
      {"folder without plug-in", {"5.0.1", "7.1.15"}, {"7.1.15"}, "7.1.15", {"7.1.15*", "noversion"}},
      // The default version's plug-in is offered even when its folder is gone, after the others, once.
      {"default without folder", {"7.1.15"}, {"6.2.79", "7.1.15"}, "6.2.79", {"7.1.15", "6.2.79*", "noversion"}},
      {"nothing installed", {}, {}, nullptr, {"noversion*"}},
  };
  for (const selectCase& c : cases) {
    install_(c.folders, c.plugins);
    // A null plug-in is how the caller says "no version", and it marks the last entry.
    const specRecord* spec = c.selected ? findSpecPlugin(c.selected) : nullptr;
    show(optionsDialog_versionSelectHtml(spec, u"options_version"));
    EXPECT_EQ(offered(), c.expected) << c.name;
    EXPECT_EQ(ui.text("select#options_version option[value=noversion]"), u"Без версии") << c.name;
  }
}

// Compares the whole string, so the blank after "selected" and the width count too. The id is the
// caller's, here one other than the editor's own.
TEST_F(versionSelectTest, TheMarkupKeepsItsIdWidthAndBareSelectedAttribute) {
  VX_REQUIRE_PLUGIN("6.2.79");
  install_({"6.2.79"}, {"6.2.79"});
  const std::u16string html = optionsDialog_versionSelectHtml(findSpecPlugin("6.2.79"), u"add_version");
  EXPECT_EQ(utf8(html),
            "<select id=\"add_version\" style=\"width:8em\"><option value=\"6.2.79\" selected >6.2.79</option>"
            "<option value=\"noversion\">Без версии</option></select>");
}

TEST_F(versionSelectTest, ReadingTheChoiceGivesThePluginOrNoneAndRefusesAnUnloadedVersion) {
  VX_REQUIRE_PLUGIN("6.2.79");
  VX_REQUIRE_PLUGIN("7.1.15");
  install_({"6.2.79", "7.1.15"}, {"6.2.79", "7.1.15"});
  // A version whose plug-in is gone can still stand in a page built earlier.
  std::u16string select = optionsDialog_versionSelectHtml(findSpecPlugin("6.2.79"), u"options_version");
  // Puts 5.0.1 in front of the last entry by hand, as the function itself would not offer a
  // version without a plug-in.
  select.insert(select.find(u"<option value=\"noversion\""), u"<option value=\"5.0.1\">5.0.1</option>");
  show(select);

  struct readCase {
    const char* option;
    bool result;
    const char* version;  // the plug-in chosen, null for none
  };
  const readCase cases[] = {
      {"7.1.15", true, "7.1.15"},
      {"noversion", true, nullptr},
      {"6.2.79", true, "6.2.79"},
      {"5.0.1", false, nullptr},
  };
  for (const readCase& c : cases) {
    ASSERT_TRUE(ui.choose("select#options_version", std::string("option[value='") + c.option + "']")) << c.option;
    // An address that is never followed. It differs from null and from any plug-in, so it shows
    // whether the call wrote to chosen: null is a real result for "noversion" and could not serve
    // as the mark for "untouched".
    specPlugin* keep = reinterpret_cast<specPlugin*>(uintptr_t{1});
    specPlugin* chosen = keep;
    boxes.clear();
    EXPECT_EQ(optionsDialog_onVersionChanged(page, &chosen), c.result) << c.option;
    // On a refusal the caller keeps the plug-in it had, and one warning names the version that
    // could not be used.
    if (!c.result) {
      EXPECT_EQ(chosen, keep) << "left untouched";
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].box.text,
                u"Для версии Varnex 5.0.1 dll не найдена. Выберите, пожалуйста, другую версию.");
      EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
      continue;
    }
    EXPECT_TRUE(boxes.shown().empty()) << c.option;
    EXPECT_EQ(chosen, c.version ? findSpecPlugin(c.version) : nullptr) << c.option;
  }
}

TEST_F(versionSelectTest, AMissingSelectIsReportedAndGivesFalse) {
  show(u"<p>no select</p>");
  specPlugin* chosen = nullptr;
  EXPECT_FALSE(optionsDialog_onVersionChanged(page, &chosen));
  // The first call has a page without the select, this one a handle with no page behind it. Both
  // must give false and one report each, without a box for the user.
  EXPECT_FALSE(optionsDialog_onVersionChanged(reinterpret_cast<HWND>(uintptr_t{0x7C11}), &chosen));
  int reports = 0;
  for (const auto& p : recorder.places()) reports += p.rfind("optionsDialog:", 0) == 0;
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace

// The manual rows of the option editor (no version chosen): renaming rows under the name rule, values with
// quotes, rows beyond the tenth, the new row, and the check that keeps the window open while a row is invalid.
namespace {

// The editor is opened here with an empty version name, which gives one name field and one value
// field for each option, numbered from 0.
class manualRowsTest : public vxctest::optionDialogFixture {
 protected:
  bool editManually(optionList& list) {
    return optionsDialog_editFileOptions(list, nullptr, "", optionsOfConnection, u"desk", -1, -1, false, false);
  }
  // Joins the keys with commas in list order. An empty key still takes its place, so a nameless
  // first option followed by port gives ",port".
  static std::string keys(const optionList& list) {
    std::string out;
    for (std::uint32_t i = 0; i < list.count(); ++i) out += std::string(i ? "," : "") + list.at(i)->key.c_str();
    return out;
  }
};

TEST_F(manualRowsTest, RenamingFollowsTheNameRule) {
  struct renameCase {
    std::string typed;
    bool invalid;      // the field is marked
    std::string keys;  // the list afterwards
  };
  const std::string sixtyFour(64, 'k'), sixtyThree(63, 'k');
  // A marked field does not always mean an unchanged list. Names such as "s" or "TEMPLATE" are
  // refused and the key stays "server", whereas "PORT" and the empty name are written to the
  // working list and marked. The reserved names and the duplicate are both found in any letter
  // case.
  const renameCase cases[] = {
      {"server2", false, "server2,port"},
      {"s", true, "server,port"},  // one character is not taken
      {"connection", true, "server,port"},
      {"TEMPLATE", true, "server,port"},
      {"Next", true, "server,port"},
      {"PORT", true, "PORT,port"},  // a duplicate is taken but marked
      {"", true, ",port"},          // so is an empty name
      // A key of 64 characters cannot be read back from a saved file: it is not taken.
      {sixtyFour, true, "server,port"},
      {sixtyThree, false, sixtyThree + ",port"},
  };
  for (const renameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    optionList list(optionScopeConnection);
    list.set("server", u"ts1", nullptr);
    list.set("port", u"3389", nullptr);
    std::string after;
    bool marked = false;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      // Row 0 belongs to server, the first option set; port in row 1 is there for the duplicate
      // case to clash with.
      ASSERT_TRUE(ui.set_value("input#editName0", vxfs::fromUtf8(c.typed)));
      marked = ui.attribute("input#editName0", "class") == u"errorValue";
      // Taken before any attempt to close, so it shows what the renaming alone did to the working
      // list.
      after = keys(optionsEditorState().workingList);
      // A valid rename closes here after the save question. With an invalid row the window shows
      // an error box and stays, and Esc is then the way out that does not check the rows.
      vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0);
      if (marked) {
        EXPECT_TRUE(vxwin::isWindow(ui.window())) << "an invalid row keeps the window open";
        ui.escape("body");
      }
    });
    boxes.clear();
    // The two paths raise different boxes: OK dismisses the error about invalid rows, while No
    // declines to save a valid rename.
    boxes.answer(c.invalid ? vxwin::IDOK : vxwin::IDNO);
    editManually(list);
    EXPECT_EQ(marked, c.invalid);
    EXPECT_EQ(after, c.keys);
    if (c.invalid) {
      ASSERT_FALSE(boxes.shown().empty());
      EXPECT_EQ(boxes.shown()[0].box.text, u"Указаны некорректные названия параметров и\\или значения параметров. ");
    }
  }
  // The filter of the field keeps what the format allows in a name.
  std::string typed;
  optionList list(optionScopeConnection);
  list.set("server", u"ts1", nullptr);
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    // Emptied first, so that the text read back consists of typed characters alone. The blank, "="
    // and "#" are filtered out, and "a b=c#d" leaves "abcd".
    ui.set_value("input#editName0", u"");
    ui.type("input#editName0", u"a b=c#d");
    typed = vxfs::toUtf8(ui.text("input#editName0"));
    ui.escape("body");
  });
  editManually(list);
  EXPECT_EQ(typed, "abcd");
}

TEST_F(manualRowsTest, ValuesWithQuotesShowAndSaveWhole) {
  optionList list(optionScopeConnection);
  // Holds both kinds of quote, a tag and an entity, each of which would cut the attribute short or
  // change its text if it went into the page unescaped.
  list.set("title", u"it's \"ours\" <b>&amp;", nullptr);
  std::u16string shown;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    shown = ui.attribute("input#editValue0", "value");
    // If the value had been taken as markup, its <b> would now be an element of the editor.
    EXPECT_FALSE(ui.exists("div#option_editor b"));
    ui.set_value("input#editValue0", u"O'Brien's desk");
    ui.click("button#options_cancel");
  });
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(editManually(list));
  EXPECT_EQ(shown, u"it's \"ours\" <b>&amp;");
  EXPECT_EQ(std::u16string(list.find("title")->value.c_str()), u"O'Brien's desk");
}

TEST_F(manualRowsTest, AValueFieldOfATwoDigitRowSetsThatRowsOption) {
  optionList list(optionScopeConnection);
  // Thirteen options give rows 0 to 12. If only the last digit of the field's id were read,
  // editValue12 would set row 2.
  for (int i = 0; i < 13; ++i) list.set(("opt" + std::to_string(i)).c_str(), u"v", nullptr);
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue12", u"twelve");
    // Deletes opt1 after row 12 was set, so the test also shows that the new value stays with
    // opt12 when the rows behind the deleted one move up.
    ui.click("button#editDelete1");
    ui.click("button#options_apply");
    // Apply has already confirmed both changes, so Esc has nothing to discard and the call gives
    // true.
    ui.escape("body");
  });
  EXPECT_TRUE(editManually(list));
  EXPECT_EQ(list.count(), 12u);
  EXPECT_EQ(list.find("opt1"), nullptr);
  EXPECT_EQ(std::u16string(list.find("opt12")->value.c_str()), u"twelve");
}

TEST_F(manualRowsTest, TheNewRowMakesAnOptionAndMovesTheCaretIntoIt) {
  struct newCase {
    const char16_t* name;
    const char16_t* value;
    const char* keys;
    bool marked;
  };
  // Filling either field of the new row is enough to make an option. server is row 0, so the new
  // one becomes row 1, and an option made from a value alone has an empty key, which gives
  // "server,".
  const newCase cases[] = {
      {u"ab", nullptr, "server,ab", false},
      {nullptr, u"x", "server,", true},  // only a value: a nameless option, shown as invalid
  };
  for (const newCase& c : cases) {
    optionList list(optionScopeConnection);
    list.set("server", u"ts1", nullptr);
    std::string after;
    bool marked = false, focused = false;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      if (c.name) ui.set_value("input#new_editName", c.name);
      if (c.value) ui.set_value("input#new_editValue", c.value);
      after = keys(optionsEditorState().workingList);
      marked = ui.attribute("input#editName1", "class") == u"errorValue";
      // The caret goes to the name field of the made row in both cases, also when the value was
      // the field filled in, since the name is what is missing then.
      focused = ui.has_state("input#editName1", STATE_FOCUS);
      // A fresh empty row has to follow, or no further option could be added.
      EXPECT_TRUE(ui.exists("input#new_editName"));
      ui.escape("body");
    });
    editManually(list);
    EXPECT_EQ(after, c.keys);
    EXPECT_EQ(marked, c.marked);
    EXPECT_TRUE(focused);
  }
}

}  // namespace

namespace {

// A value the list refuses marks its field; once corrected, the mark goes and the window may close.
TEST_F(manualRowsTest, ACorrectedValueLosesItsMark) {
  optionList list(optionScopeConnection);
  list.set("title", u"desk", nullptr);
  // The two flags start opposite to what is expected, so the test fails if the callback never
  // runs.
  bool markedWhileWrong = false, markedAfter = true;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue0", u"desk # 2");  // "#" starts a comment in the file
    markedWhileWrong = ui.attribute("input#editValue0", "class") == u"errorValue";
    // Setting a valid value has to clear the mark by itself, with no other step in between.
    ui.set_value("input#editValue0", u"desk 2");
    markedAfter = ui.attribute("input#editValue0", "class") == u"errorValue";
    // Enter closes the window only when no row is invalid; it then asks the save question, which
    // is answered Yes.
    ui.enter("body");
  });
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(editManually(list));
  EXPECT_TRUE(markedWhileWrong);
  EXPECT_FALSE(markedAfter);
  EXPECT_EQ(std::u16string(list.find("title")->value.c_str()), u"desk 2");
}

}  // namespace
